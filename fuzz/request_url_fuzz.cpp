// Fuzz target: how the desktop host turns a page-supplied path into the URL it requests.
// Whatever it answers must stay on the configured origin, under /api/, and be a URL that
// needs no further escaping.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/request_url.h"

using namespace orvane::host;

namespace {

// Printable ASCII only, no fragment, and no "\\" in the path (a browser reads it as "/";
// in the query it stays, as browsers keep it).
bool plain_url_bytes(std::string_view s) {
  const std::string_view path = s.substr(0, s.find('?'));
  if (path.find('\\') != std::string_view::npos) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f || c == '#') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string resolved = resolve_path_reference(path);
  if (resolved.empty() || resolved.front() != '/' || !plain_url_bytes(resolved)) __builtin_trap();
  // Resolving is done once and for all: a second pass changes nothing.
  if (resolve_path_reference(resolved) != resolved) __builtin_trap();

  const ServiceOrigin origin{"http", "127.0.0.1", 4870};
  const auto url = request_url(origin, path);
  if (!url) {
    if (url.error().empty()) __builtin_trap();
    return 0;
  }
  const std::string base = origin.ascii() + "/api/";
  if (url->compare(0, base.size(), base) != 0 || !plain_url_bytes(*url)) __builtin_trap();
  return 0;
}

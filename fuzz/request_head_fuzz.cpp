// Fuzz target: the server's request reader (Beast's parser plus our framing checks) and
// what the server derives from a request (decoded path, query parameters, Host checks).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/server/host_check.h"
#include "http/server/message.h"
#include "http/server/request_head.h"

using namespace orvane::service::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_request(bytes, 16 * 1024, 64 * 1024);
  if (parsed) {
    if (parsed->consumed > size) __builtin_trap();
    Request req;
    const std::string_view target = parsed->target;
    const std::size_t mark = target.find('?');
    req.path = decode_path(target.substr(0, mark));
    if (mark != std::string_view::npos) req.query = std::string(target.substr(mark + 1));
    (void)req.query_param("q");
  } else if (parsed.error().status < 400 || parsed.error().status > 431) {
    __builtin_trap();  // only client errors are expected
  }
  // The raw bytes as a Host or Origin value.
  static const HostCheck check("127.0.0.1", 8080, "https://orvane.example.com");
  (void)check.allows(bytes);
  (void)is_loopback_request(bytes, bytes);
  return 0;
}

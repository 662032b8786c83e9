// Fuzz target: the JSON body reader. Whatever it accepts must be safe to walk and print,
// which is what handlers and error messages do with it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/server/json_body.h"

using namespace orvane::service::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int depth = json_nesting_depth(bytes);
  auto body = read_json_body(bytes, BodyShape::Any);
  if (!body) {
    if (body.error().status != 400 || body.error().message.empty()) __builtin_trap();
    return 0;
  }
  if (depth > kMaxJsonDepth) __builtin_trap();  // accepted something too deep
  const std::string text = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // What it prints reads back the same.
  if (nlohmann::json::parse(text, nullptr, false) != *body) __builtin_trap();
  return 0;
}

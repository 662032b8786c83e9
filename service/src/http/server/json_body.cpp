#include "http/server/json_body.h"

namespace orvane::service::http {

int json_nesting_depth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        if (deepest > limit) return limit + 1;
        break;
      case ']':
      case '}':
        // Unbalanced closers make the text invalid; the parser says so.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

Expected<nlohmann::json, Refusal> read_json_body(std::string_view body, BodyShape shape,
                                                 int max_depth) {
  if (body.empty()) return nlohmann::json::object();
  if (json_nesting_depth(body, max_depth) > max_depth) return refuse(400, messages::kJsonTooDeep);
  // A raw NUL is never valid JSON, but the parser stops reading at one and would accept
  // whatever came before it.
  if (body.find('\0') != std::string_view::npos) return refuse(400, messages::kInvalidJson);
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return refuse(400, messages::kInvalidJson);
  if (shape == BodyShape::Object && !parsed.is_object())
    return refuse(400, messages::kJsonNotObject);
  return parsed;
}

}  // namespace orvane::service::http

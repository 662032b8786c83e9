#pragma once
// Writing JSON as text straight from typed values, for answers too large to build as
// JSON values first (list pages). Strings come out as the JSON library dumps them:
// UTF-8 kept, invalid bytes replaced by U+FFFD, control characters escaped.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::service {

void append_json_string(std::string& out, std::string_view text);

class JsonText {
 public:
  explicit JsonText(std::string& out) : out_(out) {}
  void raw(std::string_view text) { out_ += text; }
  void string(std::string_view text) { append_json_string(out_, text); }
  void integer(std::int64_t v) { out_ += std::to_string(v); }
  void boolean(bool v) { out_ += v ? "true" : "false"; }
  void null() { out_ += "null"; }
  // `"name":`, with the comma before it unless it is the first of its object.
  void key(std::string_view name, bool& first) {
    if (!first) out_ += ',';
    first = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
  }

 private:
  std::string& out_;
};

}  // namespace orvane::service

#pragma once
// Request and Response as route handlers see them. The members and calls follow the
// subset of cpp-httplib's types the routes were written against (get_header_value,
// has_header, set_header, set_content, status, body, matches), so handlers move over
// with few edits.
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::service::http {

// Header fields in arrival order; names compare without regard to case.
class Headers {
 public:
  void add(std::string name, std::string value);
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  bool has(std::string_view name) const;
  // The id-th value of that name, or "" when there is none.
  std::string get(std::string_view name, std::size_t id = 0) const;
  std::size_t count(std::string_view name) const;
  void remove(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

bool iequals(std::string_view a, std::string_view b);

// Percent-decoding of a path ("+" stays "+"); malformed escapes are kept as they are.
std::string decode_path(std::string_view s);
// Form decoding as browsers encode queries: "+" is a space, "%2B" a plus sign.
std::string decode_form(std::string_view s);

// GET and HEAD: methods that only read, and run on the read workers and a reader.
inline bool is_read_method(std::string_view method) {
  return method == "GET" || method == "HEAD";
}

struct Request {
  Request() = default;
  // `matches` points into `path`: a Request stays where it was built.
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  std::string method;  // as sent: "GET", "POST", ...
  std::string target;  // raw origin-form target, query included
  std::string path;    // decoded path, no query
  std::string query;   // raw text after "?", "" when none
  int version = 11;    // 10 or 11
  Headers headers;
  std::string body;
  std::string remote_addr;
  int remote_port = 0;
  std::smatch matches;  // groups of the route's pattern over `path`

  bool has_header(std::string_view name) const { return headers.has(name); }
  std::string get_header_value(std::string_view name, std::size_t id = 0) const {
    return headers.get(name, id);
  }
  // The first value of a query parameter, form-decoded; nullopt when absent.
  std::optional<std::string> query_param(std::string_view name) const;
  bool has_param(std::string_view name) const { return query_param(name).has_value(); }
  std::string get_param_value(std::string_view name) const {
    return query_param(name).value_or(std::string());
  }
};

// What a streamed body's producer reports after each call.
enum class StreamStep { More, Done, Failed };

struct Response {
  int status = -1;  // -1: not set; the server sends 200
  Headers headers;
  std::string body;
  std::string content_type;
  // A body made while it is sent (chunked), for answers too large to hold at once: each
  // call appends the next part to `out`. Calls run on a worker, one at a time, the next
  // only once the previous part is written. Failed ends the connection without the last
  // chunk, so the client sees a cut answer, never a complete-looking wrong one.
  // What it reads through (a database lease) it owns, so it is released with it.
  std::function<StreamStep(std::string& out)> stream;

  bool has_header(std::string_view name) const { return headers.has(name); }
  std::string get_header_value(std::string_view name, std::size_t id = 0) const {
    return headers.get(name, id);
  }
  // Adds a field (several Set-Cookie fields stay separate).
  void set_header(std::string name, std::string value) {
    headers.add(std::move(name), std::move(value));
  }
  void set_content(std::string content, std::string type) {
    body = std::move(content);
    content_type = std::move(type);
  }
};

// The transport's own error answers: {"error": message} as JSON, never cached.
void set_json_error(Response& res, int status, std::string_view message);

}  // namespace orvane::service::http

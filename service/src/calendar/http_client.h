#pragma once
// A small HTTP client over libcurl for the calendar provider: one request, its status and
// body; never follows redirects, bounded in time and size.
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace orvane::service {

struct HttpReply {
  long status = 0;
  std::string body;
};

struct HttpCall {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent when not empty (and always for POST)
};

// The failure text is for logs and last_error, never shown with secrets in it.
std::expected<HttpReply, std::string> http_send(const HttpCall& call);

// application/x-www-form-urlencoded and query strings.
std::string url_encode(std::string_view text);
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace orvane::service

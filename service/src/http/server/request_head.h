#pragma once
// Strict reading of a request's head. Beast's parser already refuses malformed lines and
// field names (whitespace before the colon included); on top of it we refuse every
// framing form that two HTTP implementations could read differently, which is what
// request smuggling behind a reverse proxy feeds on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/fields.hpp>

#include "http/server/message.h"

#include "http/server/refusal.h"

namespace orvane::service::http {

// Longest request target taken: path patterns are matched with std::regex, whose
// backtracking recurses per character.
inline constexpr std::size_t kMaxTargetLength = 8 * 1024;

// Refuses: any repeated Content-Length, a value that is not plain digits ("+N", "N, N",
// "Nabc", ""), a Transfer-Encoding other than exactly one "chunked", Content-Length
// together with Transfer-Encoding, and a missing or repeated Host in HTTP/1.1.
std::optional<Refusal> check_framing(const boost::beast::http::fields& fields, unsigned version);

// Refuses targets that are not origin-form ("/…") or are too long.
std::optional<Refusal> check_target(std::string_view target);

// The answer for an error of Beast's parser or of a read.
Refusal refusal_for(const boost::beast::error_code& ec);

// One complete request read from bytes the way the server reads it: Beast's parser, then
// the checks above. For tests and fuzzing.
struct ParsedRequest {
  std::string method;
  std::string target;
  std::string body;
  bool keep_alive = true;
  std::size_t consumed = 0;  // bytes of the input this request used
};
Expected<ParsedRequest, Refusal> parse_request(std::string_view bytes,
                                               std::size_t header_limit = 64 * 1024,
                                               std::size_t body_limit = 1024 * 1024);

}  // namespace orvane::service::http

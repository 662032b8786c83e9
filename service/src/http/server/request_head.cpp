/*
 * Checks how a request is framed and what it targets, and turns parser errors into the status and
 * message of a refusal. parse_request ties these together: it parses the head alone, runs
 * check_framing and check_target on it, and only then lets the parser go on to the body. The first
 * refusal ends the parse.
 */
#include "http/server/request_head.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace orvane::service::http {

namespace bhttp = boost::beast::http;

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool plain_digits(std::string_view s) {
  // Eighteen digits at most keep the value below 10^18, which fits a 64-bit integer, so a length
  // that passes here cannot overflow one.
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

Refusal malformed() {
  return {400, messages::kMalformed};
}

}  // namespace

// Counts each framing field over the whole head, since repeats and conflicting pairs show only
// once all fields are seen. Values are trimmed first, so " 12 " passes as 12.
std::optional<Refusal> check_framing(const bhttp::fields& fields, unsigned version) {
  int lengths = 0, codings = 0, hosts = 0;
  for (const auto& f : fields) {
    const auto name = f.name();
    const std::string_view value(f.value().data(), f.value().size());
    if (name == bhttp::field::content_length) {
      if (++lengths > 1 || !plain_digits(trim(value))) return malformed();
    } else if (name == bhttp::field::transfer_encoding) {
      // Only chunked is spoken; anything else (gzip, "chunked, x", a list) is refused
      // rather than guessed at.
      if (++codings > 1 || !iequals(trim(value), "chunked")) return malformed();
    } else if (name == bhttp::field::host) {
      ++hosts;
    }
  }
  if (lengths > 0 && codings > 0) return malformed();
  // An HTTP/1.0 request (version 10) may leave Host out, but two Host fields are refused in either
  // version.
  if (hosts > 1 || (version >= 11 && hosts == 0)) return malformed();
  return std::nullopt;
}

std::optional<Refusal> check_target(std::string_view target) {
  // Length is tested first, so an overlong target gets 414 whatever its first character; exactly
  // kMaxTargetLength characters still pass.
  if (target.size() > kMaxTargetLength) return Refusal{414, messages::kTargetTooLong};
  if (target.empty() || target.front() != '/') return malformed();
  return std::nullopt;
}

Refusal refusal_for(const boost::beast::error_code& ec) {
  if (ec == bhttp::error::header_limit) return {431, messages::kHeadersTooLarge};
  if (ec == bhttp::error::body_limit) return {413, messages::kTooLarge};
  return malformed();
}

Expected<ParsedRequest, Refusal> parse_request(std::string_view bytes, std::size_t header_limit,
                                               std::size_t body_limit) {
  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(header_limit));
  parser.body_limit(body_limit);
  // Without eager parsing, put stops at the end of the head, which leaves room for the checks
  // before the body.
  parser.eager(false);
  boost::beast::error_code ec;
  std::size_t used = 0;
  // Head first, checked before any body byte is taken, as the server does.
  while (!parser.is_header_done()) {
    const std::size_t n =
        parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    used += n;
    if (ec) return unexpected(refusal_for(ec));
    if (n == 0) return refuse(400, messages::kMalformed);  // incomplete head
  }
  const auto& head = parser.get();
  if (auto r = check_framing(head.base(), head.version())) return unexpected(*r);
  if (auto r = check_target(std::string_view(head.target().data(), head.target().size())))
    return unexpected(*r);
  // From here one put may run through as much of the body as the input holds.
  parser.eager(true);
  while (!parser.is_done()) {
    const std::size_t n =
        parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    used += n;
    // The input is all there will ever be, so a parser that wants more has a truncated body.
    if (ec == bhttp::error::need_more || (!ec && n == 0)) return refuse(400, messages::kMalformed);
    if (ec) return unexpected(refusal_for(ec));
  }
  ParsedRequest out;
  out.method = std::string(head.method_string());
  out.target = std::string(head.target());
  out.keep_alive = parser.keep_alive();
  // release moves the message out of the parser, and head refers to that message, so the method
  // and target are copied before this.
  out.body = parser.release().body();
  // Bytes after the request, such as a pipelined second one, are not counted.
  out.consumed = used;
  return out;
}

}  // namespace orvane::service::http

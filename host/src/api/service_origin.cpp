/*
 * Splits an absolute URL into its origin and a record of whatever else it holds, then decides
 * whether a configured URL may serve as the service origin. check_service_origin parses the
 * configured and the production text the same way and compares the two origins field by field.
 * That works because parsing normalizes them: scheme and host become lower case and a default port
 * is dropped. The parser itself accepts user info, paths and queries; the check refuses them.
 */
#include "api/service_origin.h"

#include <algorithm>
#include <cctype>

namespace orvane::host {
namespace {

constexpr std::string_view kInvalidOrigin = "Invalid desktop API origin.";
constexpr std::string_view kOriginNotAllowed =
    "Only the Orvane origin or a development loopback is allowed.";

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A scheme without a known default gives nullopt, which compares unequal to a written port, so the
// parser keeps that port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

// Browsers drop tabs and line breaks anywhere and C0 controls or spaces at either end.
std::string strip_url_text(std::string_view text) {
  auto is_c0_or_space = [](unsigned char c) { return c <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// A colon is not accepted, so an IPv6 address without brackets fails: "::1" is cut at its last
// colon into host ":" and port "1".
bool valid_host_name(std::string_view host) {
  if (host.empty()) return false;
  return std::ranges::all_of(
      host, [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; });
}

bool valid_ipv6_literal(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  return std::ranges::all_of(host.substr(1, host.size() - 2), [](unsigned char c) {
    return std::isxdigit(c) || c == ':' || c == '.';
  });
}

bool is_ipv4_loopback(std::string_view host) {
  // 127.0.0.0/8 in dotted-decimal form.
  int parts = 0;
  std::size_t start = 0;
  // The three-digit limit keeps stoi in range. "127.1" fails with two parts. In "127.0.0.1." the
  // <= lets the loop run once more after the last dot, where the empty part is refused.
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(start, end - start);
    if (part.empty() || part.size() > 3 ||
        !std::ranges::all_of(part, [](unsigned char c) { return std::isdigit(c); }))
      return false;
    int value = std::stoi(std::string(part));
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    start = end + 1;
    if (end == host.size()) break;
  }
  return parts == 4;
}

}  // namespace

std::string ServiceOrigin::ascii() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::string ServiceOrigin::serialized() const {
  return ascii() + "/";
}

// Compares text, so it relies on the lower-case host from the parser, and a longer spelling such
// as "[0:0:0:0:0:0:0:1]" does not count as loopback.
bool ServiceOrigin::is_loopback_http() const {
  return scheme == "http" && (host == "localhost" || host == "[::1]" || is_ipv4_loopback(host));
}

std::expected<ParsedOrigin, std::string> parse_absolute_url(std::string_view raw) {
  const std::string text = strip_url_text(raw);
  const auto fail = std::unexpected(std::string(kInvalidOrigin));

  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0])))
    return fail;
  const std::string scheme = lower(std::string_view(text).substr(0, colon));
  if (!std::ranges::all_of(scheme, [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
      }))
    return fail;
  std::string_view rest = std::string_view(text).substr(colon + 1);
  if (!rest.starts_with("//")) return fail;
  rest.remove_prefix(2);

  const auto authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  ParsedOrigin parsed;
  parsed.origin.scheme = scheme;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto user_end = userinfo.find(':');
    parsed.has_user = !userinfo.substr(0, user_end).empty();
    parsed.has_password = user_end != std::string_view::npos && user_end + 1 < userinfo.size();
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    // Colons inside the brackets belong to the address, so the port is looked for after the
    // closing bracket.
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail;
      port = after.substr(1);
    }
    if (!valid_ipv6_literal(host)) return fail;
  } else {
    const auto port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos) {
      host = authority.substr(0, port_colon);
      port = authority.substr(port_colon + 1);
    }
    if (!valid_host_name(host)) return fail;
  }
  parsed.origin.host = lower(host);

  if (!port.empty()) {
    if (port.size() > 5 ||
        !std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); }))
      return fail;
    const int value = std::stoi(std::string(port));
    if (value > 65535) return fail;
    if (default_port(scheme) != static_cast<std::uint16_t>(value))
      parsed.origin.port = static_cast<std::uint16_t>(value);
  }

  // The fragment is cut before the query is looked for, because a "?" after "#" belongs to the
  // fragment: "/a#b?c" has no query.
  const auto fragment = tail.find('#');
  parsed.has_fragment = fragment != std::string_view::npos;
  tail = tail.substr(0, fragment);
  const auto query = tail.find('?');
  parsed.has_query = query != std::string_view::npos;
  parsed.path = std::string(tail.substr(0, query));
  if (parsed.path.empty()) parsed.path = "/";
  return parsed;
}

std::expected<ServiceOrigin, std::string> check_service_origin(std::string_view configured,
                                                               std::string_view production) {
  auto parsed = parse_absolute_url(configured);
  if (!parsed) return std::unexpected(parsed.error());

  // If the production text does not parse or is not https, nothing can match it and just the http
  // loopback origins remain.
  const auto production_origin = parse_absolute_url(production);
  const bool is_production = production_origin && production_origin->origin.scheme == "https" &&
                             production_origin->origin == parsed->origin;
  if (!is_production && !parsed->origin.is_loopback_http())
    return std::unexpected(std::string(kOriginNotAllowed));

  if (parsed->has_user || parsed->has_password || parsed->path != "/" || parsed->has_query ||
      parsed->has_fragment)
    return std::unexpected(std::string(kInvalidOrigin));
  return parsed->origin;
}

}  // namespace orvane::host

/*
 * Builds the list of accepted Host values once, in the constructor, and afterwards only compares
 * against it in lower case. The loopback functions do not use that list: they judge a Host or
 * Origin by its form alone.
 */
#include "http/server/host_check.h"

#include <algorithm>

namespace orvane::service::http {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "[::1]:8080" → "[::1]", "a.b:80" → "a.b", "a.b" → "a.b".
std::string_view host_part(std::string_view host) {
  // Colons inside brackets belong to the IPv6 address and do not start a port. A missing "]" gives
  // an empty name, which matches nothing.
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    return close == std::string_view::npos ? std::string_view() : host.substr(0, close + 1);
  }
  return host.substr(0, host.find(':'));
}

// The prefix alone would admit a name such as "127.example.com"; the digit test rejects it.
bool is_ipv4_loopback(std::string_view h) {
  if (h.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : h) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

}  // namespace

HostCheck::HostCheck(std::string_view listen_host, int port,
                     std::optional<std::string_view> public_origin) {
  // A bare "::1" gets the brackets that a Host header carries around IPv6 addresses.
  const bool v6 = listen_host.find(':') != std::string_view::npos && listen_host.front() != '[';
  add(v6 ? "[" + std::string(listen_host) + "]" : std::string(listen_host), port, 80);
  for (const char* loopback : {"localhost", "127.0.0.1", "[::1]"}) add(loopback, port, 80);
  if (!public_origin) return;
  std::string_view origin = *public_origin;
  int default_port = 80;
  if (origin.rfind("https://", 0) == 0) {
    default_port = 443;
    origin.remove_prefix(8);
  } else if (origin.rfind("http://", 0) == 0) {
    origin.remove_prefix(7);
  }
  origin = origin.substr(0, origin.find('/'));
  const std::string_view name = host_part(origin);
  int origin_port = default_port;
  if (name.size() < origin.size() && origin[name.size()] == ':') {
    origin_port = 0;
    for (char c : origin.substr(name.size() + 1)) {
      // Testing the range before multiplying keeps the number from overflowing. A malformed port
      // drops the public origin, but the names added above stay.
      if (c < '0' || c > '9' || origin_port > 65535) return;
      origin_port = origin_port * 10 + (c - '0');
    }
  }
  if (!name.empty()) add(name, origin_port, default_port);
}

void HostCheck::add(std::string_view host, int port, int default_port) {
  const std::string name = lower(host);
  names_.push_back(name + ":" + std::to_string(port));
  // Clients leave the scheme's default port out of Host, so the bare name must match too.
  if (port == default_port) names_.push_back(name);
}

bool HostCheck::allows(std::string_view host_header) const {
  const std::string h = lower(host_header);
  return std::find(names_.begin(), names_.end(), h) != names_.end();
}

bool is_loopback_host(std::string_view host_header) {
  const std::string_view name = host_part(host_header);
  if (name.size() < host_header.size()) {
    // Whatever follows the name must be ":digits".
    const std::string_view rest = host_header.substr(name.size());
    // Refuses "localhost:" for its missing digits and "[::1]x" for its missing colon.
    if (rest.size() < 2 || rest.front() != ':') return false;
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return false;
  }
  const std::string n = lower(name);
  return n == "localhost" || n == "[::1]" || is_ipv4_loopback(n);
}

bool is_loopback_origin(std::string_view origin) {
  if (origin.rfind("http://", 0) == 0)
    origin.remove_prefix(7);
  else if (origin.rfind("https://", 0) == 0)
    origin.remove_prefix(8);
  else
    return false;
  return is_loopback_host(origin);
}

bool is_loopback_request(std::string_view host_header, std::optional<std::string_view> origin) {
  return origin && is_loopback_host(host_header) && is_loopback_origin(*origin);
}

}  // namespace orvane::service::http

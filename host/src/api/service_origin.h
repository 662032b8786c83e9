#pragma once
// The service origin the proxy talks to, parsed from the build setting.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::host {

struct ServiceOrigin {
  std::string scheme;  // lower case, "http" or "https" for anything the proxy accepts
  std::string host;    // lower case; IPv6 literals keep their brackets
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default

  // "http://127.0.0.1:4870/": the keyring account and the base of every request URL.
  std::string serialized() const;
  // "http://127.0.0.1:4870": the value of the Origin header.
  std::string ascii() const;
  bool is_loopback_http() const;
  bool operator==(const ServiceOrigin&) const = default;
};

// What an absolute URL holds beyond its origin; the proxy accepts none of it.
struct ParsedOrigin {
  ServiceOrigin origin;
  bool has_user = false;
  bool has_password = false;
  std::string path;  // "/" when the URL names none
  bool has_query = false;
  bool has_fragment = false;
};

// Parses an absolute URL with an authority (scheme://host[:port][/path][?query][#fragment]).
// Not a general URL parser: no IDNA and no IPv4 shorthand forms, which a configured origin never
// needs.
std::expected<ParsedOrigin, std::string> parse_absolute_url(std::string_view text);

// The checks of the configured origin, with the messages start-up reports.
std::expected<ServiceOrigin, std::string> check_service_origin(std::string_view configured,
                                                               std::string_view production);

}  // namespace orvane::host

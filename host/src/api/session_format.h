#pragma once
// The stored form of the session: a JSON array of cookie records, and its translation
// to and from the Netscape cookie lines that libcurl's cookie engine reads and lists.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::host {

struct StoredCookie {
  enum class DomainKind { HostOnly, Suffix, NotPresent, Empty };

  std::string name;
  std::string value;
  bool secure = false;
  bool http_only = false;
  std::string path = "/";
  bool path_given = true;  // the cookie named its own Path (false: derived from the request URL)
  DomainKind domain_kind = DomainKind::HostOnly;
  std::string domain;
  std::optional<std::int64_t> expires;  // seconds since the epoch; absent for session cookies
};

enum class CookieSelection { PersistentOnly, All };

inline constexpr std::string_view kUnreadableSession =
    "The saved Orvane session could not be read.";
inline constexpr std::string_view kCannotSerializeSession = "Could not serialize the session.";

// The item's data: the pretty-printed array followed by a line feed. Cookies expired at `now`
// are never written, and neither are session cookies unless `All` is asked for.
std::expected<std::string, std::string> serialize_session(
    const std::vector<StoredCookie>& cookies, std::int64_t now,
    CookieSelection selection = CookieSelection::PersistentOnly);
// Reads the item's data; cookies expired at `now` are dropped.
std::expected<std::vector<StoredCookie>, std::string> parse_session(std::string_view data,
                                                                    std::int64_t now);

// One line of libcurl's cookie list ("#HttpOnly_" prefix, then seven tab-separated fields).
std::optional<StoredCookie> from_netscape_line(std::string_view line);
// Absent for a cookie libcurl cannot hold (no domain, or tabs and line breaks in its fields).
std::optional<std::string> to_netscape_line(const StoredCookie& cookie);

std::string format_rfc3339(std::int64_t seconds);
std::optional<std::int64_t> parse_rfc3339(std::string_view text);
std::string format_http_date(std::int64_t seconds);

}  // namespace orvane::host

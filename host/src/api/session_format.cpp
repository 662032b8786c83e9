/*
 * Converts cookies between three forms: the StoredCookie struct, the JSON records of the saved
 * session, and tab-separated Netscape lines. Saving goes through serialize_session and to_record,
 * loading through parse_session and from_record, and both directions drop expired cookies. Expiry
 * times are held as seconds since the epoch and become calendar text through civil_from_seconds;
 * parse_rfc3339 goes back through days_from_civil. The reader is strict: one malformed record
 * makes the whole session unreadable, so whatever the writer emits must stay within what the
 * reader accepts.
 */
#include "api/session_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace orvane::host {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t kLatestExpiry = 253'402'300'799;  // 9999-12-31T23:59:59Z

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last. January and February therefore
  // belong to the year before: 1970-01-01 is handled as year 1969, day 306 from March 1.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 shifts day 0 from 0000-03-01 to
  // 1970-01-01. For that date era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day, hour, minute, second, weekday;  // weekday 0 = Sunday
};

Civil civil_from_seconds(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1 with
  // 86399 seconds left, which is 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days back out of the day count, so that dividing by 365 gives the year within
  // the 400-year era, from 0 to 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  // days % 7 can be as low as -6, and adding 11 keeps the sum positive while placing day 0 on
  // Thursday: 11 % 7 is 4. Day -1 gives 10 % 7, which is 3, Wednesday.
  const auto weekday = static_cast<unsigned>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return {y,
          m,
          d,
          static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest % 3600 / 60),
          static_cast<unsigned>(rest % 60),
          weekday};
}

std::string trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Returns at least one part, so callers may use front() even for empty text. Empty parts are kept;
// without that, a Netscape line with an empty value would fail the count of seven fields.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    parts.push_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Builds Set-Cookie style text. from_record takes the name, value, Secure and HttpOnly from it;
// Path, Domain and Expires are repeated in the record's own fields, and the reader uses those.
std::string raw_cookie(const StoredCookie& cookie) {
  std::string out = cookie.name + "=" + cookie.value;
  if (cookie.http_only) out += "; HttpOnly";
  if (cookie.secure) out += "; Secure";
  if (cookie.path_given) out += "; Path=" + cookie.path;
  if (cookie.domain_kind == StoredCookie::DomainKind::Suffix) out += "; Domain=" + cookie.domain;
  if (cookie.expires) out += "; Expires=" + format_http_date(*cookie.expires);
  return out;
}

// The ordered JSON type writes the keys in the order they are set here. A braced pair that starts
// with a string becomes an object with one key, such as {"HostOnly": "example.com"}. The key names
// and fixed strings must match those from_record tests for, or saved sessions stop loading.
Json to_record(const StoredCookie& cookie) {
  Json record;
  record["raw_cookie"] = raw_cookie(cookie);
  record["path"] = Json::array({cookie.path, cookie.path_given});
  switch (cookie.domain_kind) {
    case StoredCookie::DomainKind::HostOnly:
      record["domain"] = Json{{"HostOnly", cookie.domain}};
      break;
    case StoredCookie::DomainKind::Suffix:
      record["domain"] = Json{{"Suffix", cookie.domain}};
      break;
    case StoredCookie::DomainKind::NotPresent:
      record["domain"] = "NotPresent";
      break;
    case StoredCookie::DomainKind::Empty:
      record["domain"] = "Empty";
      break;
  }
  if (cookie.expires)
    record["expires"] = Json{{"AtUtc", format_rfc3339(*cookie.expires)}};
  else
    record["expires"] = "SessionEnd";
  return record;
}

std::optional<StoredCookie> from_record(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto raw = record.find("raw_cookie");
  const auto path = record.find("path");
  const auto domain = record.find("domain");
  const auto expires = record.find("expires");
  if (raw == record.end() || !raw->is_string() || path == record.end() || domain == record.end() ||
      expires == record.end())
    return std::nullopt;

  StoredCookie cookie;
  // Name and value come from raw_cookie; path, domain and expiry from their own fields.
  const auto parts = split(raw->get_ref<const std::string&>(), ';');
  // The first "=" ends the name, so a value may hold more of them: "a=b=c" gives name "a" and
  // value "b=c".
  const auto equals = parts.front().find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  cookie.name = trim(parts.front().substr(0, equals));
  cookie.value = trim(parts.front().substr(equals + 1));
  // Starts at 1 because part 0 is the name and value. Other attributes in the text are passed
  // over.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string attribute = trim(parts[i].substr(0, parts[i].find('=')));
    if (iequals(attribute, "secure")) cookie.secure = true;
    if (iequals(attribute, "httponly")) cookie.http_only = true;
  }

  if (!path->is_array() || path->size() != 2 || !(*path)[0].is_string() || !(*path)[1].is_boolean())
    return std::nullopt;
  cookie.path = (*path)[0].get<std::string>();
  cookie.path_given = (*path)[1].get<bool>();

  if (domain->is_string()) {
    const auto& kind = domain->get_ref<const std::string&>();
    if (kind == "NotPresent")
      cookie.domain_kind = StoredCookie::DomainKind::NotPresent;
    else if (kind == "Empty")
      cookie.domain_kind = StoredCookie::DomainKind::Empty;
    else
      return std::nullopt;
  } else if (domain->is_object() && domain->size() == 1) {
    // The size test above guarantees one entry, so begin() can be read without a further check.
    const auto entry = domain->begin();
    const std::string& kind = entry.key();
    const Json& value = entry.value();
    if (!value.is_string()) return std::nullopt;
    if (kind == "HostOnly")
      cookie.domain_kind = StoredCookie::DomainKind::HostOnly;
    else if (kind == "Suffix")
      cookie.domain_kind = StoredCookie::DomainKind::Suffix;
    else
      return std::nullopt;
    cookie.domain = value.get<std::string>();
  } else {
    return std::nullopt;
  }

  if (expires->is_string()) {
    if (expires->get_ref<const std::string&>() != "SessionEnd") return std::nullopt;
  } else if (expires->is_object() && expires->size() == 1 && expires->contains("AtUtc") &&
             (*expires)["AtUtc"].is_string()) {
    cookie.expires = parse_rfc3339((*expires)["AtUtc"].get<std::string>());
    // A date that does not parse fails the record; keeping the cookie without an expiry would turn
    // it into a session cookie.
    if (!cookie.expires) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return cookie;
}

// A tab inside a field would shift the fields after it, and a line break would end the line early.
bool fits_netscape_field(std::string_view text) {
  return text.find_first_of("\t\r\n") == std::string_view::npos;
}

// The whole text must be a number: "12x" and empty text give nothing, as does a value past 64
// bits.
std::optional<std::int64_t> parse_int(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// The year is padded to four digits but not cut to them. parse_rfc3339 reads exactly four, so
// times after kLatestExpiry would be written but not read back.
std::string format_rfc3339(std::int64_t seconds) {
  const Civil c = civil_from_seconds(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

// The names come from fixed tables, so the text does not depend on the locale. Second 0 gives
// "Thu, 01 Jan 1970 00:00:00 GMT".
std::string format_http_date(std::int64_t seconds) {
  static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const Civil c = civil_from_seconds(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02u:%02u:%02u GMT", kDays[c.weekday], c.day,
                kMonths[c.month - 1], static_cast<long long>(c.year), c.hour, c.minute, c.second);
  return text;
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  // YYYY-MM-DD(T|t| )HH:MM:SS[.fraction](Z|z|+HH:MM|-HH:MM)
  const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<unsigned> {
    if (at + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
  };
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
             minute = digits(14, 2), second = digits(17, 2);
  // digits fails when the text is too short, so once second has a value there are at least 19
  // characters and the fixed indexes in this condition are in range.
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 60)
    return std::nullopt;

  std::size_t at = 19;
  // The fraction is checked and then discarded, since times are whole seconds. A dot without
  // digits after it is refused.
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == start) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    // When om has a value, the text reaches at least to at + 5, so reading the colon at at + 3 is
    // in range.
    const auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
    if (!oh || !om || text[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset = (text[at] == '+' ? 1 : -1) * static_cast<std::int64_t>(*oh * 3600 + *om * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // The offset is subtracted to reach UTC: 1970-01-02T00:00:00+01:00 gives 86400 - 3600 = 82800. A
  // leap second, written as 60, is counted as 59.
  return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 +
         std::min(*second, 59u) - offset;
}

std::expected<std::string, std::string> serialize_session(const std::vector<StoredCookie>& cookies,
                                                          std::int64_t now,
                                                          CookieSelection selection) {
  Json array = Json::array();
  for (const auto& cookie : cookies) {
    if (!cookie.expires && selection == CookieSelection::PersistentOnly) continue;
    // An expiry equal to now already counts as expired, as it does in parse_session.
    if (cookie.expires && *cookie.expires <= now) continue;
    array.push_back(to_record(cookie));
  }
  try {
    return array.dump(2) + "\n";
  } catch (const nlohmann::json::exception&) {
    // A cookie that is not UTF-8 cannot be written as JSON text.
    return std::unexpected(std::string(kCannotSerializeSession));
  }
}

std::expected<std::vector<StoredCookie>, std::string> parse_session(std::string_view data,
                                                                    std::int64_t now) {
  const auto unreadable = std::unexpected(std::string(kUnreadableSession));
  // With exceptions off, text that is not JSON gives a discarded value. That is not an array, so
  // the next test covers both cases.
  const Json array = Json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (!array.is_array()) return unreadable;
  std::vector<StoredCookie> cookies;
  for (const auto& record : array) {
    auto cookie = from_record(record);
    // Fails the whole load, not just this cookie. An expired cookie is skipped without error, but
    // its record must still be well formed.
    if (!cookie) return unreadable;
    if (cookie->expires && *cookie->expires <= now) continue;
    cookies.push_back(std::move(*cookie));
  }
  return cookies;
}

std::optional<StoredCookie> from_netscape_line(std::string_view line) {
  StoredCookie cookie;
  static constexpr std::string_view kHttpOnly = "#HttpOnly_";
  // The prefix must come off before the split, or it would become part of the domain. The line
  // "#HttpOnly_.example.com TRUE / TRUE 0 sid abc", with tabs for the spaces, gives a secure
  // suffix cookie for example.com without an expiry.
  if (line.starts_with(kHttpOnly)) {
    cookie.http_only = true;
    line.remove_prefix(kHttpOnly.size());
  }
  const auto fields = split(line, '\t');
  if (fields.size() != 7) return std::nullopt;
  const bool tailmatch = fields[1] == "TRUE";
  std::string_view domain = fields[0];
  // The dot is dropped because Suffix already says that subdomains match; to_netscape_line puts it
  // back.
  if (tailmatch && domain.starts_with('.')) domain.remove_prefix(1);
  cookie.domain = std::string(domain);
  cookie.domain_kind =
      tailmatch ? StoredCookie::DomainKind::Suffix : StoredCookie::DomainKind::HostOnly;
  cookie.path = std::string(fields[2]);
  cookie.secure = fields[3] == "TRUE";
  const auto expires = parse_int(fields[4]);
  if (!expires) return std::nullopt;
  // libcurl saturates a huge Max-Age at the largest time it has; the stored date must stay a
  // four-digit year, or the next start could not read the session back.
  if (*expires != 0) cookie.expires = std::min(*expires, kLatestExpiry);
  cookie.name = std::string(fields[5]);
  cookie.value = std::string(fields[6]);
  return cookie;
}

// Produces the fields in the order from_netscape_line reads them. path_given has no field here, so
// a cookie that goes through a line comes back with it set to true.
std::optional<std::string> to_netscape_line(const StoredCookie& cookie) {
  using Kind = StoredCookie::DomainKind;
  if (cookie.domain_kind != Kind::HostOnly && cookie.domain_kind != Kind::Suffix)
    return std::nullopt;
  std::string_view domain = cookie.domain;
  // The stored domain may or may not start with a dot. Removing it first means a suffix cookie is
  // written with exactly one and a host-only cookie with none.
  if (domain.starts_with('.')) domain.remove_prefix(1);
  if (domain.empty()) return std::nullopt;
  for (std::string_view field : {domain, std::string_view(cookie.path),
                                 std::string_view(cookie.name), std::string_view(cookie.value)})
    if (!fits_netscape_field(field)) return std::nullopt;

  const bool suffix = cookie.domain_kind == Kind::Suffix;
  std::string line = cookie.http_only ? "#HttpOnly_" : "";
  line += (suffix ? "." : "") + std::string(domain);
  line += suffix ? "\tTRUE\t" : "\tFALSE\t";
  line += (cookie.path.empty() ? std::string("/") : cookie.path) + "\t";
  line += cookie.secure ? "TRUE\t" : "FALSE\t";
  // Zero stands for a session cookie in this form, and from_netscape_line turns it back into an
  // absent expiry.
  line += std::to_string(cookie.expires.value_or(0)) + "\t";
  line += cookie.name + "\t" + cookie.value;
  return line;
}

}  // namespace orvane::host

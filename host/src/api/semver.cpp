/*
 * Parses version text, prints it back and orders versions by precedence. Parsing cuts off the
 * build metadata first and the pre-release part next, so that what remains must be exactly three
 * dotted numbers. Pieces are checked before they are stored, and a failure carries the whole input
 * in its message. Comparison leans on those checks, since it takes numeric identifiers to have no
 * leading zeros.
 */
#include "api/semver.h"

#include <algorithm>
#include <charconv>

namespace orvane::host {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric field: digits, no leading zero, fits 64 bits.
std::expected<std::uint64_t, std::string> numeric(std::string_view s, std::string_view text) {
  std::uint64_t value = 0;
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0'))
    return std::unexpected("Invalid version \"" + std::string(text) + "\".");
  // A value past 64 bits is reported through ec, so 18446744073709551616 is refused instead of
  // wrapping to 0.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size())
    return std::unexpected("Invalid version \"" + std::string(text) + "\".");
  return value;
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Keeps empty pieces, so "1..2" gives "1", "" and "2" and the callers can refuse the gap. The
// views point into the text behind s and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// Ranks digit identifiers without converting them, so 64 bits are no limit here: "9" is below "10"
// because it is shorter. A numeric identifier ranks below one with letters.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a.compare(b) <=> 0;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  const auto invalid = [&] {
    return std::unexpected("Invalid version \"" + std::string(text) + "\".");
  };
  std::string_view rest = text;
  // Build metadata may hold hyphens, so it must go first: otherwise the dash in "1.0.0+a-b" would
  // start a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto id : split(rest.substr(plus + 1), '.'))
      if (!identifier_chars(id)) return invalid();
    rest = rest.substr(0, plus);
  }
  std::string_view pre;
  bool has_pre = false;
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre = rest.substr(dash + 1);
    has_pre = true;
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3) return invalid();
  SemVer v;
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = numeric(core[i], text);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
  }
  // "1.0.0-" arrives here with one empty identifier and is refused; testing pre.empty() instead of
  // has_pre would let it pass as a release.
  if (has_pre) {
    for (auto id : split(pre, '.')) {
      if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id[0] == '0'))
        return invalid();
      v.pre.emplace_back(id);
    }
  }
  return v;
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
  return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (pre.empty() != other.pre.empty())
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < pre.size() && i < other.pre.size(); ++i)
    if (auto c = compare_identifier(pre[i], other.pre[i]); c != 0) return c;
  // When the shared identifiers are equal, the longer list ranks higher: 1.0.0-alpha is below
  // 1.0.0-alpha.1.
  return pre.size() <=> other.pre.size();
}

}  // namespace orvane::host

/*
 * Turns a path given by the caller into a full URL on the service origin, and refuses one that
 * would leave "/api/". request_url() checks the raw text, resolves it in the manner of the URL
 * standard, then checks the prefix again, since dot segments can climb out. The resolved text, not
 * the raw one, goes into the URL, so what was checked is what is sent.
 */
#include "api/request_url.h"

#include <array>
#include <vector>

namespace orvane::host {
namespace {

// Counts the raw path; encoding can make the result up to three times as long.
constexpr std::size_t kMaxPathBytes = 16384;
constexpr std::string_view kNotApiPath = "Only Orvane API paths are allowed.";
constexpr std::string_view kInvalidApiPath = "Invalid API path.";

bool in_query_set(unsigned char c) {
  // The special-scheme query set: C0 controls, non-ASCII, space, ", #, <, >, '.
  return c < 0x21 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
}

// The query set without the apostrophe, plus characters escaped only in paths. "%" is in neither
// set, so escapes already present are not encoded twice.
bool in_path_set(unsigned char c) {
  return (in_query_set(c) && c != '\'') || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

// Appends c as it is or as three characters: a space, 0x20, becomes "%20", and 0xE9 becomes "%E9".
void percent_encode(std::string& out, unsigned char c, bool (*in_set)(unsigned char)) {
  static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  if (!in_set(c)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || equals_ascii_ci(segment, "%2e");
}

// The escaped spellings count too, because a URL parser treats "%2e%2e" as "..", in either letter
// case.
bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ascii_ci(segment, ".%2e") || equals_ascii_ci(segment, "%2e.") ||
         equals_ascii_ci(segment, "%2e%2e");
}

// Tabs and line breaks go even from the middle, as URL parsers do, so ".\t." is seen as ".." when
// the segments are compared.
std::string strip_reference(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

}  // namespace

// Examples: "/api/a/../b" gives "/api/b", "/api/x/.." gives "/api/", and "/api/../x" gives "/x".
// Empty segments are kept, so "/api//x" stays as it is.
std::string resolve_path_reference(std::string_view raw) {
  const std::string text = strip_reference(raw);
  std::string_view input = text;
  input = input.substr(0, input.find('#'));
  const auto query_start = input.find('?');
  std::string_view path = input.substr(0, query_start);
  // The leading "/" (or "\") only says the reference is path-absolute.
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);

  std::vector<std::string> segments;
  std::string buffer;
  // Runs one step past the end so that the last segment is closed like the others.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    const bool at_end = i == path.size();
    const char c = at_end ? '\0' : path[i];
    if (!at_end && c != '/' && c != '\\') {
      percent_encode(buffer, static_cast<unsigned char>(c), in_path_set);
      continue;
    }
    if (is_double_dot(buffer)) {
      // At the root there is nothing to remove, so extra ".." segments have no effect.
      if (!segments.empty()) segments.pop_back();
      // A final dot segment names a folder; the empty segment gives the result its trailing slash.
      if (at_end) segments.emplace_back();
    } else if (is_single_dot(buffer)) {
      if (at_end) segments.emplace_back();
    } else {
      segments.push_back(buffer);
    }
    buffer.clear();
  }

  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  if (out.empty()) out.push_back('/');
  // A "?" with nothing after it is kept. Dots and slashes in the query are not resolved.
  if (query_start != std::string_view::npos) {
    out.push_back('?');
    for (char c : input.substr(query_start + 1))
      percent_encode(out, static_cast<unsigned char>(c), in_query_set);
  }
  return out;
}

std::expected<std::string, std::string> request_url(const ServiceOrigin& origin,
                                                    std::string_view path) {
  // Backslashes are refused because the resolver treats them as slashes, and "#" because it would
  // cut off the rest of the path.
  if (path.size() < 5 || path.size() > kMaxPathBytes || !path.starts_with("/api/") ||
      path.find_first_of("\\#") != std::string_view::npos)
    return std::unexpected(std::string(kNotApiPath));

  // A path-absolute reference keeps the base's origin, so only the path can leave "/api/".
  const std::string resolved = resolve_path_reference(path);
  // Catches what the raw prefix check cannot see: "/api/%2e%2e/admin" starts with "/api/" but
  // resolves to "/admin".
  if (!resolved.starts_with("/api/")) return std::unexpected(std::string(kInvalidApiPath));
  return origin.ascii() + resolved;
}

}  // namespace orvane::host

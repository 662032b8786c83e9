/*
 * Trims, lowers, measures and cuts UTF-8 text byte by byte without validating it, taking each byte
 * that is not of the form 10xxxxxx as the start of a character.
 */
#include "util/text.h"

namespace orvane::service {

static bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_space(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && is_space(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::size_t code_point_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::size_t utf16_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;
    // A lead byte from F0 up means a code point above U+FFFF, a surrogate pair in UTF-16.
    n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

std::string truncate_code_points(std::string_view s, std::size_t max) {
  std::size_t n = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stopping at a lead byte keeps the last character whole.
      if (n == max) break;
      ++n;
    }
  }
  return std::string(s.substr(0, i));
}

}  // namespace orvane::service

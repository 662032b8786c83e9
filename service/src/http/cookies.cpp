/*
 * Walks a Cookie header from left to right, one semicolon-separated part at a time, and returns
 * the value of the first part whose name matches exactly, letter case included.
 */
#include "http/cookies.h"

namespace orvane::service {

std::string cookie_value(std::string_view header, std::string_view name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    // The last pair has no semicolon and runs to the end; pos then passes size and the loop stops.
    if (end == std::string_view::npos) end = header.size();
    std::string_view part = header.substr(pos, end - pos);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    const std::size_t eq = part.find('=');
    if (eq != std::string_view::npos && part.substr(0, eq) == name) {
      std::string_view value = part.substr(eq + 1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      return std::string(value);
    }
    pos = end + 1;
  }
  return {};
}

}  // namespace orvane::service

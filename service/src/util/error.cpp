/*
 * Fills numbered placeholders in message text, one argument at a time.
 */
#include "util/error.h"

namespace orvane::service {

std::string format_message(std::string pattern, std::initializer_list<std::string> args) {
  std::size_t index = 0;
  for (const auto& arg : args) {
    std::string key = "{" + std::to_string(index++) + "}";
    // Resumes after the inserted text, so an argument containing its own placeholder cannot loop
    // forever.
    for (std::size_t at = pattern.find(key); at != std::string::npos;
         at = pattern.find(key, at + arg.size()))
      pattern.replace(at, key.size(), arg);
  }
  return pattern;
}

}  // namespace orvane::service

/*
 * Turns a route's regular expression into a readable label, and writes request details as one JSON
 * line to standard error.
 */
#include "http/request_log.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "util/clock.h"

namespace orvane::service {

std::string route_label(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '(') {
      out += pattern[i];
      continue;
    }
    // Counting depth finds the group's own closing parenthesis: "((a)b)" goes 1, 2, 1, 0. An
    // unclosed group runs to the end of the pattern.
    int depth = 0;
    std::size_t end = i;
    for (; end < pattern.size(); ++end) {
      if (pattern[end] == '(') ++depth;
      if (pattern[end] == ')' && --depth == 0) break;
    }
    const std::string_view group = pattern.substr(i, end - i + 1);
    // "(on|off)" is kept, while "([^/]+)" and "(a|b+)" become "{}".
    const bool words = group.find('|') != std::string_view::npos &&
                       group.find_first_of("[]*+?\\.") == std::string_view::npos;
    out += words ? std::string(group) : "{}";
    i = end;
  }
  return out;
}

void log_request(std::string_view method, std::string_view route, int status,
                 std::chrono::steady_clock::duration took, std::string_view account_id) {
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  // Times keep two decimals: 12.3456 ms is logged as 12.35. The dump below replaces invalid UTF-8
  // instead of throwing, so odd input still gives a line.
  nlohmann::json line = {{"time", now_iso()},
                         {"method", method},
                         {"route", route},
                         {"status", status},
                         {"ms", std::round(ms * 100) / 100}};
  if (!account_id.empty()) line["account"] = account_id;
  // One write per line: lines of parallel requests never interleave.
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace orvane::service

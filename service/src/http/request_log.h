#pragma once
// One line per request on standard error, as JSON: when, method, route pattern, status,
// duration and the account it acted for. Never the path's values, the query, headers or
// bodies, so no code, token or cookie can reach the log.
#include <chrono>
#include <string>
#include <string_view>

namespace orvane::service {

// "/api/items/([^/]+)/notes" → "/api/items/{}/notes"; a group of fixed words stays.
std::string route_label(std::string_view pattern);

void log_request(std::string_view method, std::string_view route, int status,
                 std::chrono::steady_clock::duration took, std::string_view account_id);

}  // namespace orvane::service

/*
 * Matches a request to a route by method and path, then runs the handler, the fallback or a JSON
 * error. find and dispatch are separate steps, so a caller can read the route's options in
 * between. The Lookup points into routes_, so no route may be added while one is in use.
 */
#include "http/server/router.h"

#include <algorithm>

#include "http/server/refusal.h"

namespace orvane::service::http {

void Router::add(std::string method, const std::string& pattern, Handler handler,
                 RouteOptions options) {
  routes_.push_back({std::move(method), std::regex(pattern), std::move(handler), options});
}

Router::Lookup Router::find(Request& req) const {
  Lookup found;
  // HEAD is looked up as GET, so GET routes serve both.
  const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
  std::smatch scratch;
  for (const Route& r : routes_) {
    if (r.method == method) {
      if (std::regex_match(req.path, req.matches, r.pattern)) {
        found.route = &r;
        return found;
      }
    } else if (std::regex_match(req.path, scratch, r.pattern) &&
               std::find(found.allowed.begin(), found.allowed.end(), r.method) ==
                   found.allowed.end()) {
      // Each method is listed once: a PUT to a path with GET and POST routes yields "GET, POST" in
      // the Allow field.
      found.allowed.push_back(r.method);
    }
  }
  if (!found.allowed.empty()) found.miss = Miss::MethodNotAllowed;
  return found;
}

void Router::dispatch(const Lookup& found, const Request& req, Response& res) const {
  if (found.route) return found.route->handler(req, res);
  if (fallback_) return fallback_(req, res, found.miss, found.allowed);
  if (found.miss == Miss::NotFound) return set_json_error(res, 404, messages::kNotFound);
  std::string allow;
  for (const auto& m : found.allowed) allow += (allow.empty() ? "" : ", ") + m;
  res.set_header("Allow", allow);
  set_json_error(res, 405, messages::kMethodNotAllowed);
}

std::size_t Router::largest_body_limit(std::size_t default_limit) const {
  std::size_t largest = default_limit;
  // A route that keeps the default has limit 0, which never wins this maximum.
  for (const Route& r : routes_) largest = std::max(largest, r.options.body_limit);
  return largest;
}

}  // namespace orvane::service::http

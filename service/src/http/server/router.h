#pragma once
// Method + path pattern → handler, tried in registration order. A HEAD request runs the
// GET route of its path (the server drops the body). What no route takes goes to the
// fallback, told whether the path exists under another method.
#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "http/server/message.h"

namespace orvane::service::http {

using Handler = std::function<void(const Request&, Response&)>;

struct RouteOptions {
  std::size_t body_limit = 0;  // 0: the server's default
};

enum class Miss { NotFound, MethodNotAllowed };

// `allowed` lists the methods the path has routes for (for the Allow field of a 405).
using Fallback =
    std::function<void(const Request&, Response&, Miss, const std::vector<std::string>& allowed)>;

class Router {
 public:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
    RouteOptions options;
  };

  // Not thread-safe: routes are added before the server starts.
  void add(std::string method, const std::string& pattern, Handler handler,
           RouteOptions options = {});
  void get(const std::string& pattern, Handler h, RouteOptions o = {}) {
    add("GET", pattern, std::move(h), o);
  }
  void post(const std::string& pattern, Handler h, RouteOptions o = {}) {
    add("POST", pattern, std::move(h), o);
  }
  void set_fallback(Fallback fallback) { fallback_ = std::move(fallback); }

  struct Lookup {
    const Route* route = nullptr;  // null: a miss
    Miss miss = Miss::NotFound;
    std::vector<std::string> allowed;
  };
  // Fills req.matches for the route found.
  Lookup find(Request& req) const;
  // Runs the route found, or the fallback (a JSON 404/405 when none is set).
  void dispatch(const Lookup& found, const Request& req, Response& res) const;
  // The largest body any route accepts, given the server's default.
  std::size_t largest_body_limit(std::size_t default_limit) const;

 private:
  std::vector<Route> routes_;
  Fallback fallback_;
};

}  // namespace orvane::service::http

#pragma once
// The HTTP layer: routing with per-route access scope, JSON bodies and errors, the
// origin check, the session cookie, and the static web client. It holds no SQL: who a
// session belongs to is answered by the resolver the sign-in area installs.
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/pool.h"
#include "util/error.h"

namespace orvane::service {

using nlohmann::json;

enum class AuthMode { Local, Email };

struct Config {
  std::string host = "127.0.0.1";
  int port = 0;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> web_dir;
  AuthMode auth = AuthMode::Local;
};

enum class Scope {
  Public,   // no session needed
  Session,  // a session, no account header check (GET /api/me)
  Account,  // a session, and the account header must name the session's account
};

// The signed-in account a request acts for.
struct Caller {
  std::string account_id, email, name, locale, timezone;
};

// Finds the account of a session token (the raw cookie value) on the request's connection.
using SessionResolver = std::function<std::optional<Caller>(Database&, const std::string& token)>;

class Context {
 public:
  Context(const httplib::Request& req, httplib::Response& res, Database& db, const Config& cfg)
      : req(req), res(res), db(db), config(cfg) {}

  const httplib::Request& req;
  httplib::Response& res;
  // A reader (GET, one snapshot for the request) or the writer (every other method).
  Database& db;
  const Config& config;
  json body = json::object();
  std::optional<Caller> caller;  // set for Session and Account scopes

  std::string path_param(std::size_t i) const;  // 1-based regex group
  std::optional<std::string> query(const std::string& name) const;
  const std::string& account_id() const { return caller->account_id; }
  // The session token the request carries ("" when none).
  std::string session_token() const;
  bool secure() const;
};

// What a handler answers: a JSON value, or JSON text already written (item pages).
struct Answer {
  Answer(json value) : value(std::move(value)) {}
  static Answer text(std::string body) {
    Answer a(nullptr);
    a.json_text = std::move(body);
    return a;
  }
  json value;
  std::optional<std::string> json_text;
};

using Handler = std::function<Result<Answer>(Context&)>;

class App {
 public:
  App(Config config, Pool& pool);
  void route(const std::string& method, const std::string& pattern, Scope scope, Handler h);
  // Binds the port; false with a message on stderr when it cannot.
  bool bind();
  void run();  // blocks until stop()
  void stop();
  const Config& config() const { return config_; }
  void set_session_resolver(SessionResolver resolver) { resolver_ = std::move(resolver); }

 private:
  void install_static();
  void handle(const httplib::Request& req, httplib::Response& res, Scope scope, const Handler& h);

  Config config_;
  Pool& pool_;
  SessionResolver resolver_;
  httplib::Server server_;
};

void send_error(httplib::Response& res, const HttpError& e);

inline constexpr const char* kSessionCookie = "orvane_session";

}  // namespace orvane::service

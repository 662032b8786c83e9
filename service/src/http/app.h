#pragma once
// The HTTP layer: routing with per-route access scope, JSON bodies and errors, the Host
// and Origin checks, the session cookie, and the static web client, over the service's
// own transport (http/server/). It holds no SQL: who a session belongs to is answered by
// the resolver the sign-in area installs.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/server/message.h"
#include "http/server/server.h"
#include "http/server/static_files.h"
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
  // The origin the service is published under behind a reverse proxy
  // ("https://orvane.example.com"); its host is accepted in Host besides the listen address.
  std::optional<std::string> public_origin;
  // Reverse proxies whose X-Forwarded-For names the client (for the per-client limits);
  // from any other peer the header is ignored.
  std::vector<std::string> trusted_proxies;
  bool log_requests = true;  // one line per request on standard error
  int workers = 16;          // request handlers running at once (see main.cpp)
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
  Context(const http::Request& req, http::Response& res, Database& db, const Config& cfg)
      : req(req), res(res), db(db), config(cfg) {}

  const http::Request& req;
  http::Response& res;
  // A reader (GET, one snapshot for the request) or the writer (every other method).
  Database& db;
  const Config& config;
  json body = json::object();
  std::optional<Caller> caller;  // set for Session and Account scopes

  std::string path_param(std::size_t i) const;  // 1-based regex group, decoded
  std::optional<std::string> query(const std::string& name) const;
  const std::string& account_id() const { return caller->account_id; }
  // The session token the request carries ("" when none).
  std::string session_token() const;
  bool secure() const;
  // The client's address: the peer's, or what a trusted proxy says it forwarded for.
  std::string client_address() const;
  // Host and Origin both name this machine: a page served from elsewhere cannot ask.
  bool from_this_machine() const;
};

// What a handler answers: a JSON value, or JSON text already written (item pages).
struct Answer {
  Answer(json value) : value(std::move(value)) {}
  static Answer text(std::string body) {
    Answer a(nullptr);
    a.json_text = std::move(body);
    return a;
  }
  // The handler has set the response itself (another content type, a streamed body).
  static Answer written() {
    Answer a(nullptr);
    a.already_written = true;
    return a;
  }
  json value;
  std::optional<std::string> json_text;
  bool already_written = false;
};

using Handler = std::function<Result<Answer>(Context&)>;

// Which connection a handler gets: by method (GET and HEAD a reader, the rest the one
// writer), or a reader for a POST that changes nothing and may take long (asking a
// model), so that it never holds up the writes of others.
enum class DbAccess { ByMethod, Reader };

class App {
 public:
  App(Config config, Pool& pool);
  // `body_limit`: the largest body the route takes (0: the server's default); a larger
  // one is refused with 413 before it is read.
  void route(const std::string& method, const std::string& pattern, Scope scope, Handler h,
             DbAccess access = DbAccess::ByMethod, std::size_t body_limit = 0);
  Pool& pool() { return pool_; }
  // Binds the port; false with a message on stderr when it cannot.
  bool bind();
  void start();  // serves on the transport's threads; returns at once
  void stop();   // idempotent
  const Config& config() const { return config_; }
  void set_session_resolver(SessionResolver resolver) { resolver_ = std::move(resolver); }

 private:
  // `account` gets the id of the account the request acted for (for the log).
  void handle(const http::Request& req, http::Response& res, Scope scope, const Handler& h,
              DbAccess access, std::string& account);
  // The route's work on one connection: session, account, handler, answer.
  void run(Database& db, const http::Request& req, http::Response& res, Scope scope,
           const Handler& h, json body, std::string& account);
  void fallback(const http::Request& req, http::Response& res);

  Config config_;
  Pool& pool_;
  SessionResolver resolver_;
  std::optional<http::StaticFiles> static_files_;
  http::Server server_;
};

void send_error(http::Response& res, const HttpError& e);

// The client behind `peer`: itself, unless it is one of `proxies` and says (in
// X-Forwarded-For) whom it forwarded for.
std::string forwarded_client(const std::string& peer, const std::string& forwarded_for,
                             const std::vector<std::string>& proxies);

inline constexpr const char* kSessionCookie = "orvane_session";

}  // namespace orvane::service

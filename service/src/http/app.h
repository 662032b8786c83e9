#pragma once
// The HTTP layer: routing with per-route access scope, JSON bodies and errors, the
// origin check, the session cookie, and the static web client.
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"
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

struct Account {
  std::string id, email, name, locale, timezone;
  json to_json() const;
};

class Context {
 public:
  Context(const httplib::Request& req, httplib::Response& res, Database& db, const Config& cfg)
      : req(req), res(res), db(db), config(cfg) {}

  const httplib::Request& req;
  httplib::Response& res;
  Database& db;
  const Config& config;
  json body = json::object();
  std::optional<Account> account;  // set for Session and Account scopes
  std::string session_hash;

  std::string path_param(std::size_t i) const;  // 1-based regex group
  std::optional<std::string> query(const std::string& name) const;
  const std::string& account_id() const { return account->id; }
  // Name written as actor into history (the signed-in person).
  std::string actor() const;
  bool secure() const;
};

using Handler = std::function<Result<json>(Context&)>;

class App {
 public:
  App(Config config, Database& db);
  void route(const std::string& method, const std::string& pattern, Scope scope, Handler h);
  // Binds the port; false with a message on stderr when it cannot.
  bool bind();
  void run();  // blocks until stop()
  void stop();
  const Config& config() const { return config_; }
  Database& db() { return db_; }

 private:
  void install_static();
  void handle(const httplib::Request& req, httplib::Response& res, Scope scope,
              const Handler& h);

  Config config_;
  Database& db_;
  httplib::Server server_;
};

void send_error(httplib::Response& res, const HttpError& e);
std::optional<Account> load_account(Database& db, const std::string& id);

inline constexpr const char* kSessionCookie = "orvane_session";
inline constexpr int kSessionDays = 30;

}  // namespace orvane::service

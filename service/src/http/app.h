#pragma once
// The HTTP layer: routing with per-route access scope, JSON bodies and errors, the Host
// and Origin checks, the session cookie, and the static web client, over the service's
// own transport (http/server/). It holds no SQL: who a session belongs to is answered by
// the resolver the sign-in area installs.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/access.h"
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
  // Handlers running at once. Reads keep the processor busy all along: one per core
  // (0) lets each run to its end instead of sharing the cores in slices, and keeps the
  // processor for the writer. Changes mostly wait for the writer's next commit, and the
  // more of them wait, the more share one commit.
  int workers = 0;
  int write_workers = 64;
};

enum class Scope {
  Public,   // no session needed
  Session,  // a session, no account header check (GET /api/me)
  Account,  // a session, and the account header must name the session's account
  Bearer,   // an agent's Bearer credential only (the MCP endpoint)
};

// The account a request acts for, and the agent acting when it is not the person.
struct Caller {
  std::string account_id, email, name, locale, timezone;
  std::optional<AgentCredential> agent;
  // Who history names for a change: the agent's name, else the person's.
  const std::string& actor_name() const { return agent ? agent->name : name; }
};

// Finds the account of a session token (the raw cookie value) on the request's connection.
using SessionResolver = std::function<std::optional<Caller>(Database&, const std::string& token)>;
// Finds the account and agent of a Bearer credential; a 401 for an unknown, revoked or
// expired one.
using BearerResolver = std::function<Result<Caller>(Database&, const std::string& token)>;
// Whether the account's autonomy rules let its agents perform `operation` on their own.
using AutonomyCheck =
    std::function<Result<void>(Database&, const Caller&, const std::string& operation)>;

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
  // The credential of "Authorization: Bearer …" ("" when none).
  std::string bearer_token() const;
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
  // A change whose answer is read once the change is committed, on a reader: the one
  // writer, which every change waits for, does not spend its time printing answers.
  // The reader's snapshot is taken after the commit, so it holds the change.
  using Reading = std::function<Result<Answer>(Database&)>;
  static Answer read_after_commit(Reading reading) {
    Answer a(nullptr);
    a.after_commit = std::move(reading);
    return a;
  }
  json value;
  std::optional<std::string> json_text;
  bool already_written = false;
  Reading after_commit;
  std::optional<std::string> content_type;  // of json_text, when not JSON (event streams)
};

using Handler = std::function<Result<Answer>(Context&)>;

// Which connection a handler gets: by method (GET and HEAD a reader, the rest the one
// writer), or a reader for a POST that changes nothing and may take long (asking a
// model), so that it never holds up the writes of others.
enum class DbAccess { ByMethod, Reader };
// For a POST whose body says whether it changes anything (a JSON-RPC call): true to run
// it on a reader.
using ReadsOnly = std::function<bool(const json& body)>;

// What a route answered to a call made inside the service (an MCP tool).
struct InnerAnswer {
  int status = 200;
  std::string json_text;  // as the route wrote it: passed on without a parse and a print
};

class App {
 public:
  App(Config config, Pool& pool);
  // `body_limit`: the largest body the route takes (0: the server's default); a larger
  // one is refused with 413 before it is read.
  void route(const std::string& method, const std::string& pattern, Scope scope, Handler h,
             DbAccess access = DbAccess::ByMethod, std::size_t body_limit = 0);
  void route(const std::string& method, const std::string& pattern, Scope scope, Handler h,
             ReadsOnly reads_only);
  // Runs the /api/ route of `method` and `target` (path and query) for `caller` on `db`,
  // with the same permission and autonomy checks as a request from outside.
  Result<InnerAnswer> call(Database& db, const Caller& caller, const std::string& method,
                           const std::string& target, const json& body) const;
  Pool& pool() { return pool_; }
  // Binds the port; false with a message on stderr when it cannot.
  bool bind();
  void start();  // serves on the transport's threads; returns at once
  void stop();   // idempotent
  const Config& config() const { return config_; }
  void set_session_resolver(SessionResolver resolver) { resolver_ = std::move(resolver); }
  void set_bearer_resolver(BearerResolver resolver) { bearer_ = std::move(resolver); }
  void set_autonomy_check(AutonomyCheck check) { autonomy_ = std::move(check); }
  // The WWW-Authenticate challenge of a Bearer route answered without a credential.
  void set_bearer_challenge(std::function<std::string(const http::Request&)> challenge) {
    challenge_ = std::move(challenge);
  }
  // An agent's permission and autonomy check for one operation, as every route applies
  // it; MCP tools call it for the operation they stand for.
  Result<void> authorize(Database& db, const Caller& caller, std::string_view method,
                         std::string_view path, const json& body) const;
  Result<Caller> resolve_bearer(Database& db, const std::string& token) const;

 private:
  // `account` gets the id of the account the request acted for (for the log).
  void handle(const http::Request& req, http::Response& res, Scope scope, const Handler& h,
              DbAccess access, const ReadsOnly& reads_only, std::string& account);
  struct Entry {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  std::vector<Entry> entries_;
  // The route's work on one connection: session, account, handler, answer. On the
  // writer, an answer to be read after the commit is handed back through `after`.
  void run(Database& db, const http::Request& req, http::Response& res, Scope scope,
           const Handler& h, json body, std::string& account, Answer::Reading* after = nullptr);
  static void put_answer(http::Response& res, Result<Answer> result);
  void fallback(const http::Request& req, http::Response& res);

  Config config_;
  Pool& pool_;
  // Who the request acts for: a Bearer credential, else the session cookie.
  std::optional<HttpError> identify(Context& ctx, Scope scope);

  SessionResolver resolver_;
  BearerResolver bearer_;
  AutonomyCheck autonomy_;
  std::function<std::string(const http::Request&)> challenge_;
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

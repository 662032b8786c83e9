#include "http/app.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "http/cookies.h"
#include "http/request_log.h"
#include "http/server/host_check.h"
#include "http/server/json_body.h"
#include "util/text.h"

namespace orvane::service {

namespace {

using namespace std::chrono_literals;

bool trusted(const std::string& address, const std::vector<std::string>& proxies) {
  return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
}

// The request reached our reverse proxy over TLS. Only the proxies we run may say so:
// from anyone else the header is just text the client wrote.
bool forwarded_https(const http::Request& req, const Config& config) {
  return trusted(req.remote_addr, config.trusted_proxies) &&
         req.get_header_value("X-Forwarded-Proto") == "https";
}

// Runs after the Host check, so Host is one of the names the service is served under and
// an Origin that merely agrees with a rebound name never gets this far.
bool origin_allowed(const http::Request& req, const Config& config) {
  if (!req.has_header("Origin")) return true;
  const std::string origin = req.get_header_value("Origin");
  // The page as published behind the reverse proxy.
  if (config.public_origin && origin == *config.public_origin) return true;
  const std::string host = req.get_header_value("Host");
  if (host.empty()) return false;
  if (origin == "http://" + host) return true;
  return forwarded_https(req, config) && origin == "https://" + host;
}

bool is_api_path(const std::string& path) {
  return path == "/api" || path.rfind("/api/", 0) == 0;
}

// Sockets the process may hold, less a margin for the database files and the like.
std::size_t connection_budget() {
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) != 0 || nofile.rlim_cur == RLIM_INFINITY) return 10'000;
  return nofile.rlim_cur > 256 ? std::min<std::size_t>(10'000, nofile.rlim_cur - 128) : 128;
}

http::ServerOptions transport_options(const Config& c) {
  http::ServerOptions o;
  o.host = c.host;
  o.port = c.port;
  o.workers = c.workers;
  o.write_workers = c.write_workers;
  // Socket work is cheap next to the handlers, and one thread keeps up: two threads on one
  // event loop kept waking each other every few events. With 200 clients on two cores the
  // slowest hundredth of requests was 3-12 ms faster with one, in four runs paired in time.
  o.io_threads = 1;
  // Time for a whole request head, however it trickles in: a slow client costs a socket
  // for this long at most, never a worker.
  o.header_timeout = 10s;
  // The largest body (12 MB) over a slow link, but not a connection held open forever.
  o.body_timeout = 60s;
  // Longer than a reverse proxy's usual 60 s upstream keep-alive, so the proxy closes an
  // idle connection first and never writes into one we have just closed. An idle
  // connection holds no worker. There is no cap on requests per connection: browsers and
  // the desktop host reuse theirs, and a new TCP and TLS handshake per few requests is
  // pure latency.
  o.idle_timeout = 75s;
  o.write_timeout = 60s;
  // Loopback clients, a browser, the desktop and a reverse proxy all arrive from one
  // address, so the per-address cap is generous; it still stops one address from taking
  // every socket, and the total stays below the descriptors the process may open.
  o.max_connections_per_address = 256;
  o.max_connections = connection_budget();
  o.body_limit = 12 * 1024 * 1024;
  // The listen backlog is the system's largest (see Server::listen), and every accepted
  // socket gets TCP_NODELAY: answers go out in one write, and a reused connection must
  // not wait on the peer's delayed ACK.
  return o;
}

// OAuth clients send their token requests as HTML forms; their fields read as JSON texts.
std::optional<json> form_body(const http::Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  if (type.rfind("application/x-www-form-urlencoded", 0) != 0) return std::nullopt;
  json out = json::object();
  std::string_view rest = req.body;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const std::string key = http::decode_form(pair.substr(0, eq));
    if (!out.contains(key))
      out[key] = eq == std::string_view::npos ? "" : http::decode_form(pair.substr(eq + 1));
  }
  // Bytes that are not UTF-8 become U+FFFD here, as in JSON bodies nothing else reads them.
  return json::parse(out.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

std::string forwarded_client(const std::string& peer, const std::string& forwarded_for,
                             const std::vector<std::string>& proxies) {
  if (forwarded_for.empty() || !trusted(peer, proxies)) return peer;
  std::vector<std::string> hops;
  std::size_t begin = 0;
  for (std::size_t comma; (comma = forwarded_for.find(',', begin)) != std::string::npos;
       begin = comma + 1)
    hops.push_back(trim(forwarded_for.substr(begin, comma - begin)));
  hops.push_back(trim(forwarded_for.substr(begin)));
  // Each proxy appends the address it heard from; only hops through our own proxies are
  // believed, so the first address from the right that is not one of them is the client
  // (anything left of it the client may have written itself).
  std::string client = peer;
  for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
    if (hop->empty()) break;
    client = *hop;
    if (!trusted(client, proxies)) break;
  }
  return client;
}

std::string Context::path_param(std::size_t i) const {
  return i < req.matches.size() ? req.matches[i].str() : std::string();
}

std::optional<std::string> Context::query(const std::string& name) const {
  return req.query_param(name);
}

std::string Context::session_token() const {
  return cookie_value(req.get_header_value("Cookie"), kSessionCookie);
}

std::string Context::bearer_token() const {
  const std::string value = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "Bearer ";
  if (value.size() <= scheme.size() || !http::iequals(value.substr(0, scheme.size()), scheme))
    return "";
  std::string token = value.substr(scheme.size());
  while (!token.empty() && token.front() == ' ') token.erase(0, 1);
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

bool Context::secure() const {
  if (config.public_origin && config.public_origin->rfind("https://", 0) == 0) return true;
  return forwarded_https(req, config);
}

std::string Context::client_address() const {
  return forwarded_client(req.remote_addr, req.get_header_value("X-Forwarded-For"),
                          config.trusted_proxies);
}

bool Context::from_this_machine() const {
  const std::optional<std::string> origin =
      req.has_header("Origin") ? std::optional(req.get_header_value("Origin")) : std::nullopt;
  return http::is_loopback_request(req.get_header_value("Host"), origin);
}

void send_error(http::Response& res, const HttpError& e) {
  json body = {{"error", e.message}};
  if (!e.details.is_null()) body["details"] = e.details;
  res.status = e.status;
  res.headers.set("Cache-Control", "no-store");
  // Messages may quote what the request named (an id from the path, a date from the
  // body); such text is escaped as JSON, and bytes that are not UTF-8 become U+FFFD.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

App::App(Config config, Pool& pool)
    : config_(std::move(config)), pool_(pool), server_(transport_options(config_)) {
  if (config_.web_dir) static_files_.emplace(*config_.web_dir);
  server_.set_pre_routing([this](const http::Request& req, http::Response& res) {
    if (origin_allowed(req, config_)) return false;
    send_error(res, {403, "Origem da requisição inválida."});
    return true;
  });
  server_.router().set_fallback([this](const http::Request& req, http::Response& res, http::Miss,
                                       const std::vector<std::string>&) {
    const auto start = std::chrono::steady_clock::now();
    fallback(req, res);
    if (config_.log_requests)
      log_request(req.method, "(none)", res.status <= 0 ? 200 : res.status,
                  std::chrono::steady_clock::now() - start, "");
  });
  // For a load balancer or a monitor: the database answers a read. No account data.
  route("GET", "/healthz", Scope::Public, [](Context&) -> Result<Answer> {
    return json{{"status", "ok"}};
  });
}

void App::route(const std::string& method, const std::string& pattern, Scope scope, Handler h,
                DbAccess access, std::size_t body_limit) {
  if (pattern.rfind("/api/", 0) == 0) entries_.push_back({method, std::regex(pattern), h});
  server_.router().add(
      method, pattern,
      [this, scope, access, label = route_label(pattern), h = std::move(h)](
          const http::Request& req, http::Response& res) {
        const auto start = std::chrono::steady_clock::now();
        std::string account;
        handle(req, res, scope, h, access, nullptr, account);
        if (config_.log_requests)
          log_request(req.method, label, res.status <= 0 ? 200 : res.status,
                      std::chrono::steady_clock::now() - start, account);
      },
      http::RouteOptions{body_limit});
}

void App::route(const std::string& method, const std::string& pattern, Scope scope, Handler h,
                ReadsOnly reads_only) {
  server_.router().add(
      method, pattern,
      [this, scope, label = route_label(pattern), h = std::move(h),
       reads_only = std::move(reads_only)](const http::Request& req, http::Response& res) {
        const auto start = std::chrono::steady_clock::now();
        std::string account;
        handle(req, res, scope, h, DbAccess::ByMethod, reads_only, account);
        if (config_.log_requests)
          log_request(req.method, label, res.status <= 0 ? 200 : res.status,
                      std::chrono::steady_clock::now() - start, account);
      });
}

Result<InnerAnswer> App::call(Database& db, const Caller& caller, const std::string& method,
                              const std::string& target, const json& body) const {
  http::Request req;
  req.method = method;
  req.target = target;
  const auto q = target.find('?');
  req.path = target.substr(0, q);
  if (q != std::string::npos) req.query = target.substr(q + 1);
  req.remote_addr = "internal";
  TRY_OK(authorize(db, caller, req.method, req.path, body));
  for (const Entry& e : entries_) {
    if (e.method != method || !std::regex_match(req.path, req.matches, e.pattern)) continue;
    http::Response res;
    Context ctx(req, res, db, config_);
    ctx.body = body;
    ctx.caller = caller;
    // A refused change leaves nothing behind, whether or not the route has its own
    // transaction (reads change nothing and may run on a read-only connection).
    std::optional<Transaction> tx;
    if (!http::is_read_method(method)) tx.emplace(db);
    Answer answer = TRY(e.handler(ctx));
    if (tx) tx->commit();
    // The change is in this connection's transaction: its answer reads it here.
    if (answer.after_commit) answer = TRY(answer.after_commit(db));
    InnerAnswer out;
    out.status = res.status > 0 ? res.status : 200;
    if (answer.already_written) {
      // A streamed answer (an export) is gathered whole: the caller wants its text.
      out.json_text = std::move(res.body);
      while (res.stream) {
        const http::StreamStep step = res.stream(out.json_text);
        if (step == http::StreamStep::Failed) return fail(500, "Não foi possível concluir.");
        if (step == http::StreamStep::Done) break;
      }
    } else {
      out.json_text = answer.json_text
                          ? std::move(*answer.json_text)
                          : answer.value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return out;
  }
  return fail(404, "Rota não encontrada.");
}

void App::fallback(const http::Request& req, http::Response& res) {
  // API paths never fall back to the client's index page.
  const bool page = http::is_read_method(req.method);
  if (is_api_path(req.path) && !req.get_header_value("Authorization").empty()) {
    // An agent learns nothing about routes its credential could not use anyway.
    Pool::Lease lease = pool_.reader();
    Context ctx(req, res, lease.db(), config_);
    const std::string bearer = ctx.bearer_token();
    if (!bearer.empty()) {
      auto caller = resolve_bearer(ctx.db, bearer);
      if (!caller) return send_error(res, caller.error());
      if (auto refusal = refuse(need_of(req.method, req.path), caller->agent->permissions))
        return send_error(res, {refusal->status, refusal->message});
    }
  }
  if (!page || is_api_path(req.path) || !static_files_)
    return send_error(res, {404, "Rota não encontrada."});
  static_files_->serve(req, res);
}

void App::handle(const http::Request& req, http::Response& res, Scope scope, const Handler& h,
                 DbAccess access, const ReadsOnly& reads_only, std::string& account) {
  res.set_header("Cache-Control", "no-store");
  // Nesting is bounded before anything recursive reads the body, so every later walk or
  // print of a client value (rules, history, error details) is bounded too.
  auto form = form_body(req);
  auto body =
      form ? http::Expected<json, http::Refusal>(std::move(*form)) : http::read_json_body(req.body);
  if (!body) return send_error(res, {body.error().status, body.error().message});
  if (reads_only && reads_only(*body)) access = DbAccess::Reader;
  // Reads run in parallel, each on its own connection and snapshot. Changes run on the
  // one writer, batched with the changes that arrive at the same time; the answer goes
  // out only once the batch is on disk.
  // A route may ask for a reader although it is a POST: its work must not hold up
  // the writer (a slow outside call) and it changes nothing.
  if (access == DbAccess::Reader || http::is_read_method(req.method)) {
    Pool::Lease lease = pool_.reader();
    run(lease.db(), req, res, scope, h, std::move(*body), account);
    // A streamed answer reads on after the handler returns, in the same snapshot: the
    // lease goes with it, and is given back only after the producer is gone (members
    // are destroyed last to first).
    if (res.stream) {
      struct LeasedStream {
        Pool::Lease lease;
        std::function<http::StreamStep(std::string&)> produce;
      };
      auto held =
          std::make_shared<LeasedStream>(LeasedStream{std::move(lease), std::move(res.stream)});
      res.stream = [held](std::string& out) { return held->produce(out); };
    }
    return;
  }
  Answer::Reading after;
  auto saved = pool_.write(
      [&](Database& db) { run(db, req, res, scope, h, std::move(*body), account, &after); });
  if (saved) {
    if (after) {
      Pool::Lease lease = pool_.reader();
      put_answer(res, after(lease.db()));
    }
    return;
  }
  std::fprintf(stderr, "orvane-service: change not saved: %s\n", saved.error().c_str());
  // What the handler answered did not happen: no cookie or record of it goes out.
  res = http::Response{};
  res.set_header("Cache-Control", "no-store");
  send_error(res, {500, "Não foi possível salvar a alteração. Tente novamente."});
}

void App::run(Database& db, const http::Request& req, http::Response& res, Scope scope,
              const Handler& h, json body, std::string& account, Answer::Reading* after) {
  Context ctx(req, res, db, config_);
  ctx.body = std::move(body);
  if (auto refused = identify(ctx, scope)) return send_error(res, *refused);
  if (ctx.caller) account = ctx.caller->account_id;
  if (scope == Scope::Account && ctx.caller)
    res.set_header("X-Orvane-Account", ctx.caller->account_id);

  auto result = h(ctx);
  if (result && result->after_commit) {
    if (after) {
      *after = std::move(result->after_commit);
      return;
    }
    result = result->after_commit(db);
  }
  put_answer(res, std::move(result));
}

void App::put_answer(http::Response& res, Result<Answer> result) {
  if (!result) return send_error(res, result.error());
  if (res.status <= 0) res.status = 200;
  if (result->already_written) return;
  if (result->json_text)
    res.set_content(std::move(*result->json_text),
                    result->content_type.value_or("application/json; charset=utf-8"));
  else
    res.set_content(result->value.is_null()
                        ? json::object().dump()
                        : result->value.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

std::optional<HttpError> App::identify(Context& ctx, Scope scope) {
  const http::Request& req = ctx.req;
  const std::string bearer = ctx.bearer_token();
  if (!bearer.empty()) {
    if (scope == Scope::Public) {
      // Public routes take no credential, but a key never drives sign-in.
      if (need_of(req.method, req.path) == Need::HumanAdmin)
        return HttpError{403, "Administração da conta exige autenticação humana."};
      return std::nullopt;
    }
    auto caller = resolve_bearer(ctx.db, bearer);
    if (!caller) {
      if (scope == Scope::Bearer && challenge_)
        ctx.res.set_header("WWW-Authenticate", challenge_(req) + ", error=\"invalid_token\"");
      return caller.error();
    }
    const std::string claimed = req.get_header_value("X-Orvane-Account");
    if (!claimed.empty() && claimed != caller->account_id)
      return HttpError{401, "A credencial pertence a outra conta."};
    // The MCP endpoint checks each tool on its own; every other route here.
    if (scope != Scope::Bearer) {
      auto allowed = authorize(ctx.db, *caller, req.method, req.path, ctx.body);
      if (!allowed) return allowed.error();
    }
    ctx.caller = std::move(*caller);
    return std::nullopt;
  }
  if (scope == Scope::Public) return std::nullopt;
  if (scope == Scope::Bearer) {
    if (challenge_) ctx.res.set_header("WWW-Authenticate", challenge_(req));
    return HttpError{401, "Não autenticado."};
  }
  const std::string token = ctx.session_token();
  if (token.empty() || !resolver_) return HttpError{401, "Não autenticado."};
  ctx.caller = resolver_(ctx.db, token);
  if (!ctx.caller) return HttpError{401, "Não autenticado."};
  if (scope == Scope::Account) {
    const std::string claimed = req.get_header_value("X-Orvane-Account");
    if (!claimed.empty() && claimed != ctx.caller->account_id)
      return HttpError{401, "A sessão mudou. Entre novamente."};
  }
  return std::nullopt;
}

Result<Caller> App::resolve_bearer(Database& db, const std::string& token) const {
  if (!bearer_) return fail(401, "Não autenticado.");
  return bearer_(db, token);
}

Result<void> App::authorize(Database& db, const Caller& caller, std::string_view method,
                            std::string_view path, const json& body) const {
  // A person's own session is never limited by agent permissions or autonomy.
  if (!caller.agent) return {};
  if (auto refusal = refuse(need_of(method, path), caller.agent->permissions))
    return fail(refusal->status, refusal->message);
  const auto operation = autonomy_operation(method, path, body);
  if (!operation) return {};
  if (!autonomy_) return fail(403, "As regras de autonomia não estão disponíveis.");
  return autonomy_(db, caller, *operation);
}

bool App::bind() {
  auto port = server_.listen();
  if (!port) {
    std::fprintf(stderr, "orvane-service: %s\n", port.error().c_str());
    return false;
  }
  // Port 0 picks any free port; the real one is printed at start (tests use this).
  config_.port = *port;
  // Only the names the service is served under: a page that rebinds its own name to
  // this address is refused before any route runs.
  std::optional<std::string_view> published;
  if (config_.public_origin) published = *config_.public_origin;
  server_.set_host_check(http::HostCheck(config_.host, config_.port, published));
  return true;
}

void App::start() {
  server_.start();
}

void App::stop() {
  server_.stop();
}

}  // namespace orvane::service

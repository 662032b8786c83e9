#include "http/app.h"

#include <cstdio>

#include "http/cookies.h"
#include "http/static_files.h"

namespace orvane::service {

namespace {

constexpr std::size_t kMaxBody = 12 * 1024 * 1024;

bool origin_allowed(const httplib::Request& req) {
  if (!req.has_header("Origin")) return true;
  const std::string origin = req.get_header_value("Origin");
  const std::string host = req.get_header_value("Host");
  if (host.empty()) return false;
  if (origin == "http://" + host) return true;
  return req.get_header_value("X-Forwarded-Proto") == "https" && origin == "https://" + host;
}

}  // namespace

std::string Context::path_param(std::size_t i) const {
  // The library has already decoded the path.
  return i < req.matches.size() ? req.matches[i].str() : std::string();
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding as browsers encode queries: "+" is a space, "%2B" a plus sign.
std::string form_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> Context::query(const std::string& name) const {
  // Read from the raw target: the library leaves "+" undecoded in query values.
  const std::string& target = req.target;
  const auto mark = target.find('?');
  if (mark == std::string::npos) return std::nullopt;
  std::size_t pos = mark + 1;
  while (pos <= target.size()) {
    std::size_t end = target.find('&', pos);
    if (end == std::string::npos) end = target.size();
    const std::string pair = target.substr(pos, end - pos);
    const std::size_t eq = pair.find('=');
    const std::string key = form_decode(pair.substr(0, eq));
    if (key == name)
      return eq == std::string::npos ? std::string() : form_decode(pair.substr(eq + 1));
    pos = end + 1;
  }
  return std::nullopt;
}

std::string Context::session_token() const {
  return cookie_value(req.get_header_value("Cookie"), kSessionCookie);
}

bool Context::secure() const {
  return req.get_header_value("X-Forwarded-Proto") == "https";
}

void send_error(httplib::Response& res, const HttpError& e) {
  json body = {{"error", e.message}};
  if (!e.details.is_null()) body["details"] = e.details;
  res.status = e.status;
  // Messages may quote what the request named (an id from the path), which need not be
  // valid UTF-8; such bytes become U+FFFD instead of failing the answer.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

App::App(Config config, Pool& pool) : config_(std::move(config)), pool_(pool) {
  server_.set_payload_max_length(kMaxBody);
  // Answers are written in more than one piece; without this a reused connection waits
  // for the client's delayed acknowledgement (about 40 ms) on every small answer.
  server_.set_tcp_nodelay(true);
  server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (origin_allowed(req)) return httplib::Server::HandlerResponse::Unhandled;
    send_error(res, {403, "Origem da requisição inválida."});
    return httplib::Server::HandlerResponse::Handled;
  });
  server_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "orvane-service: internal error: %s\n", e.what());
        } catch (...) {
        }
        send_error(res, {500, "Erro interno."});
      });
  // Errors raised by the HTTP library itself (too large, bad request) still answer JSON.
  server_.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (res.status) {
          case 413:
            send_error(res, {413, "Requisição muito grande."});
            break;
          case 404:
            send_error(res, {404, "Rota não encontrada."});
            break;
          default:
            send_error(res, {res.status, "Erro " + std::to_string(res.status) + "."});
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
}

void App::route(const std::string& method, const std::string& pattern, Scope scope, Handler h) {
  auto fn = [this, scope, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    handle(req, res, scope, h);
  };
  if (method == "GET")
    server_.Get(pattern, fn);
  else if (method == "POST")
    server_.Post(pattern, fn);
  else if (method == "PATCH")
    server_.Patch(pattern, fn);
  else if (method == "PUT")
    server_.Put(pattern, fn);
  else if (method == "DELETE")
    server_.Delete(pattern, fn);
}

void App::handle(const httplib::Request& req, httplib::Response& res, Scope scope,
                 const Handler& h) {
  res.set_header("Cache-Control", "no-store");
  json body = json::object();
  if (!req.body.empty()) {
    json parsed = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return send_error(res, {400, "JSON inválido."});
    if (!parsed.is_object()) return send_error(res, {400, "Corpo JSON inválido."});
    body = std::move(parsed);
  }
  // Reads run in parallel, each on its own connection and snapshot; changes take the
  // one writer. No lock is held across requests beyond that.
  Pool::Lease lease = req.method == "GET" ? pool_.reader() : pool_.writer();
  Context ctx(req, res, lease.db(), config_);
  ctx.body = std::move(body);
  if (scope != Scope::Public) {
    const std::string token = ctx.session_token();
    if (token.empty() || !resolver_) return send_error(res, {401, "Não autenticado."});
    ctx.caller = resolver_(ctx.db, token);
    if (!ctx.caller) return send_error(res, {401, "Não autenticado."});
    if (scope == Scope::Account) {
      const std::string claimed = req.get_header_value("X-Orvane-Account");
      if (!claimed.empty() && claimed != ctx.caller->account_id)
        return send_error(res, {401, "A sessão mudou. Entre novamente."});
      res.set_header("X-Orvane-Account", ctx.caller->account_id);
    }
  }

  auto result = h(ctx);
  if (!result) return send_error(res, result.error());
  if (res.status == -1 || res.status == 0) res.status = 200;
  if (result->json_text)
    res.set_content(std::move(*result->json_text), "application/json; charset=utf-8");
  else
    res.set_content(result->value.is_null()
                        ? json::object().dump()
                        : result->value.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void App::install_static() {
  // API paths that no route matched: JSON 404, never the client's index page.
  auto api_missing = [](const httplib::Request&, httplib::Response& res) {
    send_error(res, {404, "Rota não encontrada."});
  };
  const std::string api = R"(/api(/.*)?)";
  server_.Get(api, api_missing);
  server_.Post(api, api_missing);
  server_.Patch(api, api_missing);
  server_.Put(api, api_missing);
  server_.Delete(api, api_missing);
  if (!config_.web_dir) return;
  StaticFiles files(*config_.web_dir);
  server_.Get(R"(/.*)", [files](const httplib::Request& req, httplib::Response& res) {
    files.serve(req, res);
  });
}

bool App::bind() {
  install_static();
  if (config_.port == 0) {
    // Port 0: any free port; the real one is printed at start (tests use this).
    config_.port = server_.bind_to_any_port(config_.host);
    if (config_.port > 0) return true;
  } else if (server_.bind_to_port(config_.host, config_.port)) {
    return true;
  }
  {
    std::fprintf(stderr, "orvane-service: cannot listen on %s:%d\n", config_.host.c_str(),
                 config_.port);
    return false;
  }
}

void App::run() {
  server_.listen_after_bind();
}
void App::stop() {
  server_.stop();
}

}  // namespace orvane::service

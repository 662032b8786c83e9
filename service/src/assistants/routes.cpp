// Assistants: the OAuth authorisation server they register with and obtain tokens from,
// the consent calls of the connect pages, and the MCP endpoint.
#include "assistants/routes.h"

#include "account/account.h"
#include "assistants/mcp.h"
#include "assistants/oauth.h"

namespace orvane::service {

namespace {

// The published origin, else the name this machine was reached by (the Host check has
// already refused any other): a client compares the metadata with the address it used.
std::string origin_of(const Config& c, const http::Request& req) {
  // A configured origin wins over the Host header. Without either, the address is put together
  // from the configured host and port.
  if (c.public_origin) return *c.public_origin;
  const std::string host = req.get_header_value("Host");
  return "http://" + (host.empty() ? c.host + ":" + std::to_string(c.port) : host);
}

// OAuth answers its own error shape and status.
Answer oauth_answer(Context& ctx, const OAuthResult<json>& r, int ok_status = 200) {
  // Both outcomes are returned as a value, not through fail(), so the status has to be set on the
  // response here.
  ctx.res.status = r ? ok_status : r.error().status;
  return r ? *r : r.error().to_json();
}

// The issuer has to equal the iss that authorize and finish_consent send back, which is why they
// all take it from origin_of. The lists repeat what the OAuth code accepts: a grant type, method
// or scope changed there must change here too.
json server_metadata(const std::string& origin) {
  return {{"issuer", origin},
          {"authorization_endpoint", origin + "/oauth/authorize"},
          {"token_endpoint", origin + "/oauth/token"},
          {"registration_endpoint", origin + "/oauth/register"},
          {"response_types_supported", {"code"}},
          {"grant_types_supported", {"authorization_code", "refresh_token"}},
          {"code_challenge_methods_supported", {"S256"}},
          {"token_endpoint_auth_methods_supported", {"none"}},
          {"scopes_supported", {kScopeRead, kScopeWrite}}};
}

// Tells a client which server issues tokens for /mcp. The bearer challenge points here, and from
// authorization_servers the client goes on to the server metadata.
json resource_metadata(const std::string& origin) {
  return {{"resource", origin + "/mcp"},
          {"authorization_servers", {origin}},
          {"scopes_supported", {kScopeRead, kScopeWrite}},
          {"bearer_methods_supported", {"header"}},
          {"resource_name", "Orvane"}};
}

// The connect page that matches the assistant; every other client uses Claude's.
std::string consent_path(const std::string& client_name) {
  // An exact, case-sensitive match on the name the client registered; a variant such as "chatgpt"
  // takes the other path.
  return client_name == "ChatGPT" ? "/connect/chatgpt" : "/connect/claude";
}

// Has three outcomes: an error shown in place, an error sent to the client's redirect address, or
// a redirect to the connect page. It writes nothing to the database; the request is stored only
// when that page calls prepare.
Result<Answer> authorize(Context& ctx) {
  const std::string query = ctx.req.query;
  auto request = check_authorization(ctx.db, parse_query(query));
  ctx.res.set_header("Referrer-Policy", "no-referrer");
  if (!request && !request.error().redirect_uri) {
    // Without a known client and address the browser stays here: never redirect to an
    // address nobody registered.
    ctx.res.status = request.error().error.status;
    return request.error().error.to_json();
  }
  // Both remaining outcomes are redirects and differ only in the Location header.
  ctx.res.status = 302;
  if (!request) {
    // The redirect address is present here, because the branch above has returned for errors
    // without one.
    const auto& p = request.error();
    ctx.res.set_header("Location",
                       redirect_with(*p.redirect_uri, {{"error", p.error.error},
                                                       {"error_description", p.error.description},
                                                       {"state", p.state},
                                                       {"iss", origin_of(ctx.config, ctx.req)}}));
    return json::object();
  }
  // The signed-in browser decides on the connect page, which sends this query back.
  ctx.res.set_header("Location", consent_path(request->client_name) + "?" + query);
  return json::object();
}

bool wants_event_stream(const std::string& accept) {
  return accept.find("text/event-stream") != std::string::npos &&
         accept.find("application/json") == std::string::npos;
}

Result<Answer> mcp(App& app, Context& ctx) {
  // A missing version header is accepted; only a version that is named and unsupported is refused.
  const std::string version = ctx.req.get_header_value("MCP-Protocol-Version");
  if (!version.empty() && !supported_mcp_version(version))
    return fail(400, "Unsupported MCP-Protocol-Version: " + version);
  McpSession session{ctx.db, ctx.account_id(),
                     [&](const std::string& method, const std::string& target,
                         const json& body) -> Result<RestAnswer> {
                       // A tool reaches the service by an inner call to the REST routes, with this
                       // request's database and caller, so it acts as the same account and
                       // connection. TRY passes a failed call back to the message handler.
                       InnerAnswer r = TRY(app.call(ctx.db, *ctx.caller, method, target, body));
                       return RestAnswer{r.status, std::move(r.json_text)};
                     }};
  auto answer = handle_mcp_message(ctx.body, session);
  // No answer means the message expects none, so the client gets 202 with an empty body.
  if (!answer) {
    ctx.res.status = 202;
    return Answer::text("");
  }
  if (!wants_event_stream(ctx.req.get_header_value("Accept"))) return Answer::text(*answer);
  // One event with a single data line; the blank line ends it. The answer must hold no raw line
  // break, which would cut the data field short.
  Answer stream = Answer::text("event: message\ndata: " + *answer + "\n\n");
  stream.content_type = "text/event-stream";
  return stream;
}

}  // namespace

bool is_assistant_token(const std::string& token) {
  return is_access_token(token);
}

// Goes from token to connection to account, and a gap at either step gives nullopt. The credential
// in the last field sets this caller apart from a browser session, whose resolver leaves it empty.
std::optional<Caller> assistant_caller(Database& db, const std::string& token) {
  auto agent = agent_by_access_token(db, token);
  if (!agent) return std::nullopt;
  auto account = load_account(db, agent->account_id);
  if (!account) return std::nullopt;
  return Caller{account->id,     account->email,    account->name,
                account->locale, account->timezone, agent->credential()};
}

void register_assistant_routes(App& app) {
  // Built per request, since without a configured origin the address depends on the Host header.
  app.set_bearer_challenge([&app](const http::Request& req) {
    return "Bearer resource_metadata=\"" + origin_of(app.config(), req) +
           "/.well-known/oauth-protected-resource/mcp\"";
  });
  app.route("GET", "/.well-known/oauth-authorization-server", Scope::Public,
            [](Context& ctx) -> Result<Answer> {
              return server_metadata(origin_of(ctx.config, ctx.req));
            });
  // Both paths give the same document, so a client finds it with or without the /mcp suffix.
  for (const char* path :
       {"/.well-known/oauth-protected-resource/mcp", "/.well-known/oauth-protected-resource"})
    app.route("GET", path, Scope::Public, [](Context& ctx) -> Result<Answer> {
      return resource_metadata(origin_of(ctx.config, ctx.req));
    });
  // A registration creates a client, hence 201 on success; an error keeps its own status.
  app.route("POST", "/oauth/register", Scope::Public, [](Context& ctx) -> Result<Answer> {
    return oauth_answer(ctx, register_client(ctx.db, ctx.body), 201);
  });
  app.route("GET", "/oauth/authorize", Scope::Public, authorize);
  app.route("POST", "/oauth/token", Scope::Public, [](Context& ctx) -> Result<Answer> {
    ctx.res.set_header("Pragma", "no-cache");
    return oauth_answer(ctx, exchange_token(ctx.db, ctx.body));
  });
  app.route("POST", "/api/mcp-oauth/prepare", Scope::Account, [](Context& ctx) -> Result<Answer> {
    // A missing or non-string value becomes an empty query, which fails the client check and ends
    // as the usual 400.
    const json a = ctx.body.value("authorization", json());
    return TRY(
        prepare_consent(ctx.db, ctx.account_id(), a.is_string() ? a.get<std::string>() : ""));
  });
  app.route("POST", "/api/mcp-oauth/finish", Scope::Account, [](Context& ctx) -> Result<Answer> {
    // The origin becomes the iss parameter, which a client may compare with the issuer in the
    // metadata.
    const std::string to =
        TRY(finish_consent(ctx.db, ctx.account_id(), ctx.body, origin_of(ctx.config, ctx.req)));
    // Returned as JSON, not as a 302, so the calling page has to move the browser itself.
    return json{{"redirect_url", to}};
  });
  // An MCP message arrives as a POST whether it reads or writes, so the body has to tell which it
  // is.
  app.route(
      "POST", "/mcp", Scope::Bearer, [&app](Context& ctx) { return mcp(app, ctx); },
      ReadsOnly([](const json& body) { return mcp_reads_only(body); }));
  // No stream of the server's own: messages come only as answers to the client's posts.
  for (const char* method : {"GET", "DELETE"})
    app.route(method, "/mcp", Scope::Public, [](Context& ctx) -> Result<Answer> {
      // A 405 answer has to name the methods that are allowed.
      ctx.res.set_header("Allow", "POST");
      return fail(405, "Use POST.");
    });
}

}  // namespace orvane::service

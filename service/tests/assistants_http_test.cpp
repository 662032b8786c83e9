// Assistants against the real service: the OAuth flow (metadata, registration,
// authorisation, consent, PKCE, refresh rotation, reuse detection, revocation) and the
// MCP endpoint's tools under read-only, write and autonomy-blocked credentials.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "db_peek.h"
#include "service_process.h"

using namespace orvane::test;

namespace {

// Percent-encodes a value for a query or form body. Letters, digits and - . _ ~ stay as they are,
// and every other byte becomes three characters: ":" gives %3A and a space gives %20. The bytes
// are read as unsigned char because isalnum is undefined for negative values.
std::string enc(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating null.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// The PKCE challenge for a verifier: its SHA-256 in URL-safe base64 without padding. The token
// endpoint can compute the same from the verifier it later receives.
std::string s256(const std::string& verifier) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  // The 32 hash bytes become 43 base64 characters, 44 with the terminating null, so 64 is enough.
  char out[64];
  sodium_bin2base64(out, sizeof out, d, sizeof d, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

// Returns a parameter's value as it stands, without decoding it, or an empty string when it is
// absent. For "?code=abc&state=st-42", "code" gives "abc". "state" has no "&" after it, so find
// returns npos and substr simply runs to the end of the text.
std::string param(const std::string& url, const std::string& name) {
  const auto at = url.find(name + "=");
  if (at == std::string::npos) return "";
  const auto start = at + name.size() + 1;
  return url.substr(start, url.find('&', start) - start);
}

// What a finished connection leaves for a test: the two tokens, and the client, address and
// verifier needed to authorise or exchange again.
struct Grant {
  std::string client_id, access, refresh, verifier, redirect;
};

class AssistantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 0 the first time, 1 when it has already run in this process and -1 on
    // failure, so any value from 0 up is fine.
    ASSERT_GE(sodium_init(), 0);
    owner.sign_in("assist@example.com", "pt-BR");
  }

  // Posts a form body, as the OAuth token endpoint takes it, with no cookie and no key. It builds
  // the Reply itself from the raw HTTP result.
  Reply form_post(const std::string& path, const std::string& form) {
    httplib::Client c("127.0.0.1", service.port());
    auto r = c.Post(path, form, "application/x-www-form-urlencoded");
    Reply reply;
    // No response at all leaves the Reply at its defaults, and the status check in the caller
    // reports it.
    if (!r) return reply;
    reply.status = r->status;
    reply.text = r->body;
    // With exceptions off, a body that isn't JSON becomes a discarded value instead of ending the
    // test with a throw.
    reply.body = json::parse(r->body, nullptr, false);
    reply.headers = r->headers;
    return reply;
  }

  // Registers a client without any sign-in, as a new assistant would do it. The answer carries the
  // client_id that the later steps need.
  json register_client(const std::string& name, const std::string& redirect) {
    Session anon(service);
    Reply r = anon.post("/oauth/register", {{"client_name", name}, {"redirect_uris", {redirect}}});
    EXPECT_EQ(r.status, 201) << r.text;
    return r.body;
  }

  // The authorisation query without its leading "?", so that it fits both the browser route and
  // the consent calls, which add the "?". The challenge needs no encoding, since its alphabet is
  // already URL-safe. The state is always st-42, which tests look for in the redirect.
  std::string authorize_query(const std::string& client_id, const std::string& redirect,
                              const std::string& verifier, const std::string& scope) {
    return "response_type=code&client_id=" + enc(client_id) + "&redirect_uri=" + enc(redirect) +
           "&code_challenge=" + s256(verifier) + "&code_challenge_method=S256&state=st-42" +
           "&scope=" + enc(scope) + "&resource=" + enc(service.origin() + "/mcp");
  }

  // Consents as the owner and returns the code the client's address receives.
  std::string consent(const std::string& query, bool allow = true) {
    // Consent takes two steps: prepare turns the query into a stored request and returns its id,
    // and finish settles that id with the person's decision.
    Reply prepared = owner.post("/api/mcp-oauth/prepare", {{"authorization", "?" + query}});
    EXPECT_EQ(prepared.status, 200) << prepared.text;
    Reply done = owner.post("/api/mcp-oauth/finish",
                            {{"request_id", prepared.body["request_id"]}, {"allow", allow}});
    EXPECT_EQ(done.status, 200) << done.text;
    // Kept for refusals, where the returned code is empty and the reason stands in this address.
    last_redirect = done.body.value("redirect_url", "");
    return param(last_redirect, "code");
  }

  // Trades a code for tokens. The client, address and verifier must be the ones the code was
  // issued for, so tests change one at a time to see it refused.
  Reply exchange(const std::string& client_id, const std::string& code, const std::string& redirect,
                 const std::string& verifier) {
    return form_post("/oauth/token", "grant_type=authorization_code&code=" + enc(code) +
                                         "&client_id=" + enc(client_id) + "&redirect_uri=" +
                                         enc(redirect) + "&code_verifier=" + enc(verifier));
  }

  // The whole flow in one call: register, consent as the owner and exchange the code. Failures are
  // reported, but the Grant still comes back with empty tokens, so a test that depends on them
  // should check.
  Grant connect(const std::string& name, const std::string& scope) {
    Grant g;
    g.redirect = "https://claude.ai/api/mcp/auth_callback";
    g.client_id = register_client(name, g.redirect)["client_id"];
    // 50 characters and up to 3 from the name make at most 53, within the 43 to 128 that PKCE
    // allows. The loop below replaces spaces because they are not allowed in a verifier.
    g.verifier = std::string(50, 'v') + name.substr(0, 3);
    for (char& c : g.verifier)
      if (c == ' ') c = '-';
    const std::string code = consent(authorize_query(g.client_id, g.redirect, g.verifier, scope));
    Reply t = exchange(g.client_id, code, g.redirect, g.verifier);
    EXPECT_EQ(t.status, 200) << t.text;
    g.access = t.body.value("access_token", "");
    g.refresh = t.body.value("refresh_token", "");
    return g;
  }

  // An empty token sends no Authorization header at all. The default Accept is added only when the
  // caller gave none: the headers are a multimap, so adding it regardless would send both values
  // and the server could choose either format.
  Reply mcp_raw(const std::string& token, const json& message, httplib::Headers extra = {}) {
    Session client(service);
    if (!token.empty()) extra.emplace("Authorization", "Bearer " + token);
    if (!extra.count("Accept")) extra.emplace("Accept", "application/json, text/event-stream");
    return client.post("/mcp", message, extra);
  }
  // One JSON-RPC call with a fresh id, which the answer must repeat. Protocol errors also arrive
  // with HTTP 200, so callers look for "result" or "error" in what this returns. A call expected
  // to fail at the HTTP level, or without an id, has to go through mcp_raw.
  json rpc(const std::string& token, const std::string& method, json params = json::object()) {
    Reply r = mcp_raw(
        token,
        {{"jsonrpc", "2.0"}, {"id", ++next_id}, {"method", method}, {"params", std::move(params)}});
    EXPECT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["id"], next_id);
    return r.body;
  }
  // Calls a tool by name through tools/call. Refusals of the tool come back as the "error" member.
  json tool(const std::string& token, const std::string& name, json args) {
    return rpc(token, "tools/call", {{"name", name}, {"arguments", std::move(args)}});
  }
  // Opens one autonomy rule as the owner. The note is the person's guidance, which the tool
  // descriptions repeat to the assistant.
  void allow(const std::string& op, const std::string& note = "") {
    ASSERT_EQ(owner.put("/api/autonomy/" + op, {{"allowed", true}, {"note", note}}).status, 200);
  }

  // Declared before the session and the database reader because both are built from it.
  ServiceProcess service;
  Session owner{service};
  DbPeek peek{service.data_dir()};
  std::string last_redirect;
  int next_id = 0;
};

TEST_F(AssistantsTest, MetadataAndChallengePointTheClientToTheServer) {
  Session anon(service);
  Reply as = anon.get("/.well-known/oauth-authorization-server");
  ASSERT_EQ(as.status, 200);
  EXPECT_EQ(as.body["issuer"], service.origin());
  EXPECT_EQ(as.body["token_endpoint"], service.origin() + "/oauth/token");
  EXPECT_EQ(as.body["registration_endpoint"], service.origin() + "/oauth/register");
  // Only S256 is offered, so a client can't choose the plain method.
  EXPECT_EQ(as.body["code_challenge_methods_supported"], json({"S256"}));
  Reply pr = anon.get("/.well-known/oauth-protected-resource/mcp");
  ASSERT_EQ(pr.status, 200);
  EXPECT_EQ(pr.body["resource"], service.origin() + "/mcp");
  EXPECT_EQ(pr.body["authorization_servers"], json({service.origin()}));

  // A client that knows only the endpoint learns from this 401 where to begin: the header names
  // the resource metadata, and that names the authorisation server.
  Reply bare = mcp_raw("", {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}});
  EXPECT_EQ(bare.status, 401);
  EXPECT_EQ(bare.header("WWW-Authenticate"), "Bearer resource_metadata=\"" + service.origin() +
                                                 "/.well-known/oauth-protected-resource/mcp\"");
  // A token with a plausible shape that was never issued. Here the header also says invalid_token,
  // which tells the client to renew its credential.
  Reply bad = mcp_raw("orv_at_" + std::string(64, '1'),
                      {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}});
  EXPECT_EQ(bad.status, 401);
  EXPECT_NE(bad.header("WWW-Authenticate").find("invalid_token"), std::string::npos);
}

TEST_F(AssistantsTest, RegistrationTakesHttpsOrLoopbackOnly) {
  Session anon(service);
  // In order: plain http to an outside host, another scheme, a fragment, a script address, and a
  // host name that only begins like the loopback address. The last one fails any check that
  // compares just the start of the text.
  for (const std::string uri : {"http://evil.example/cb", "ftp://x/cb", "https://x.example/cb#f",
                                "javascript:alert(1)", "http://127.0.0.1.evil.example/cb"}) {
    Reply r = anon.post("/oauth/register", {{"client_name", "X"}, {"redirect_uris", {uri}}});
    EXPECT_EQ(r.status, 400) << uri;
    EXPECT_EQ(r.body["error"], "invalid_redirect_uri") << uri;
  }
  // https may lead to any host. Plain http is accepted only for the person's own machine, by name
  // or by number, with or without a port.
  for (const std::string uri : {"https://claude.ai/api/mcp/auth_callback",
                                "http://localhost:33418/callback", "http://127.0.0.1/cb"}) {
    Reply r =
        anon.post("/oauth/register", {{"client_name", "Claude Code"}, {"redirect_uris", {uri}}});
    EXPECT_EQ(r.status, 201) << uri << r.text;
    // The client gets no secret to authenticate with, so the PKCE verifier is what ties the code
    // exchange to whoever started it.
    EXPECT_EQ(r.body["token_endpoint_auth_method"], "none");
    EXPECT_EQ(r.body["client_name"], "Claude Code");
  }
  // The three accepted registrations; the five refused ones stored nothing.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM oauth_clients"), 3);
}

TEST_F(AssistantsTest, AuthorizationSendsTheBrowserToItsConsentPage) {
  const std::string redirect = "https://chatgpt.com/connector_platform_oauth_redirect";
  // Both clients register the same redirect address, so the different consent pages below can only
  // follow from the client itself.
  const std::string gpt = register_client("ChatGPT", redirect)["client_id"];
  const std::string claude = register_client("Claude", redirect)["client_id"];
  Session browser(service);
  // 43 characters is the shortest verifier PKCE allows.
  const std::string q = authorize_query(gpt, redirect, std::string(43, 'a'), "orvane:read");
  Reply r = browser.get("/oauth/authorize?" + q);
  EXPECT_EQ(r.status, 302);
  // The consent page gets the request as it came (the test client shows it decoded).
  const std::string location = r.header("Location");
  // rfind with position 0 looks only at the start of the text, so this is a prefix check.
  EXPECT_EQ(location.rfind("/connect/chatgpt?", 0), 0u) << location;
  EXPECT_EQ(param(location, "client_id"), gpt);
  EXPECT_EQ(param(location, "state"), "st-42");
  EXPECT_EQ(param(location, "code_challenge"), s256(std::string(43, 'a')));
  r = browser.get("/oauth/authorize?" +
                  authorize_query(claude, redirect, std::string(43, 'a'), ""));
  EXPECT_EQ(r.header("Location").rfind("/connect/claude?", 0), 0u);

  // An unregistered address never receives the browser.
  r = browser.get("/oauth/authorize?" +
                  authorize_query(gpt, "https://evil.example/cb", std::string(43, 'a'), ""));
  // An error page instead of a redirect: sending the browser on, even with an error, would take it
  // to an address that the client never registered.
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.header("Location"), "");
  // Without PKCE the client hears why, at its own address.
  r = browser.get("/oauth/authorize?response_type=code&client_id=" + gpt +
                  "&redirect_uri=" + enc(redirect) + "&state=s1");
  // Here the client and its address are already known to match, so the error may travel in the
  // redirect. The state goes with it so that the client can tell which request failed.
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.header("Location").rfind(redirect + "?", 0), 0u);
  EXPECT_EQ(param(r.header("Location"), "error"), "invalid_request");
  EXPECT_EQ(param(r.header("Location"), "state"), "s1");
}

TEST_F(AssistantsTest, WholeFlowWithRefreshRotationAndReuseDetection) {
  const std::string redirect = "https://claude.ai/api/mcp/auth_callback";
  const std::string client = register_client("Claude", redirect)["client_id"];
  const std::string verifier = "verifier-" + std::string(50, 'x');
  const std::string query = authorize_query(client, redirect, verifier, "orvane:read orvane:write");

  // Called directly instead of through consent(), because this test looks at what the person is
  // shown and needs the request_id again later.
  Reply prepared = owner.post("/api/mcp-oauth/prepare", {{"authorization", "?" + query}});
  ASSERT_EQ(prepared.status, 200) << prepared.text;
  EXPECT_EQ(prepared.body["client_name"], "Claude");
  // The space-separated scope text comes back as a list.
  EXPECT_EQ(prepared.body["scopes"], json({"orvane:read", "orvane:write"}));
  EXPECT_EQ(prepared.body["callback_host"], "claude.ai");
  // A key cannot consent on the person's behalf.
  const std::string key =
      owner.post("/api/agents", {{"name", "k"}, {"permissions", {{"gtd", "write"}}}}).body["token"];
  Session keyed(service);
  Reply by_key = keyed.post("/api/mcp-oauth/prepare", {{"authorization", "?" + query}},
                            {{"Authorization", "Bearer " + key}});
  // The key has write permission and its owner is the very person asked, yet consent still needs
  // the person's own session.
  EXPECT_EQ(by_key.status, 403);

  Reply done = owner.post("/api/mcp-oauth/finish",
                          {{"request_id", prepared.body["request_id"]}, {"allow", true}});
  ASSERT_EQ(done.status, 200) << done.text;
  const std::string to = done.body["redirect_url"];
  EXPECT_EQ(to.rfind(redirect + "?", 0), 0u) << to;
  // The state returns unchanged, which lets the client match the answer to its request.
  EXPECT_EQ(param(to, "state"), "st-42");
  const std::string code = param(to, "code");
  ASSERT_FALSE(code.empty());
  // One decision per request.
  EXPECT_EQ(owner
                .post("/api/mcp-oauth/finish",
                      {{"request_id", prepared.body["request_id"]}, {"allow", true}})
                .status,
            404);

  // The code is bound to its client, address and verifier.
  EXPECT_EQ(exchange(client, code, redirect, "wrong-" + std::string(50, 'y')).body["error"],
            "invalid_grant");
  // The verifier is right this time and only the address differs. Each attempt changes one thing,
  // so each binding is tested on its own.
  EXPECT_EQ(exchange(client, code, "https://claude.ai/other", verifier).body["error"],
            "invalid_grant");
  EXPECT_EQ(exchange("orv_client_other", code, redirect, verifier).body["error"], "invalid_grant");
  // The three failed attempts came first on purpose: they must not spend the code, and a
  // successful exchange does.
  Reply tokens = exchange(client, code, redirect, verifier);
  ASSERT_EQ(tokens.status, 200) << tokens.text;
  EXPECT_EQ(tokens.body["token_type"], "Bearer");
  // In seconds, so an access token lasts one hour.
  EXPECT_EQ(tokens.body["expires_in"], 3600);
  const std::string access = tokens.body["access_token"], refresh = tokens.body["refresh_token"];
  // Looks for the tokens themselves in the hash column. Any hit would mean that one was stored as
  // it is.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM oauth_tokens WHERE token_hash IN ('" + access +
                        "', '" + refresh + "')"),
            0)
      << "tokens are kept only as hashes";

  const json agents = owner.get("/api/agents").body["agents"];
  json connection;
  // The API key made above is listed too, so the connection is picked by its auth_type.
  for (const auto& a : agents)
    if (a["auth_type"] == "oauth") connection = a;
  ASSERT_FALSE(connection.is_null());
  EXPECT_EQ(connection["name"], "Claude");
  // The granted scopes become the same kind of permissions an API key has: orvane:write shows as
  // gtd "write".
  EXPECT_EQ(connection["permissions"]["gtd"], "write");
  EXPECT_EQ(rpc(access, "ping")["result"], json::object());

  // Refresh rotates: the new refresh token works once, the old one is spent.
  Reply rotated = form_post(
      "/oauth/token", "grant_type=refresh_token&client_id=" + client + "&refresh_token=" + refresh);
  ASSERT_EQ(rotated.status, 200) << rotated.text;
  // The rotated access token is kept to show below that it ends together with the rest of the
  // grant.
  const std::string access2 = rotated.body["access_token"];
  EXPECT_NE(rotated.body["refresh_token"], refresh);
  EXPECT_EQ(rpc(access2, "ping")["result"], json::object());
  // Presenting the spent one again means two holders: the whole grant ends.
  Reply reused = form_post(
      "/oauth/token", "grant_type=refresh_token&client_id=" + client + "&refresh_token=" + refresh);
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.body["error"], "invalid_grant");
  // This access token was valid a moment ago and was never presented twice. It ends because it
  // belongs to the same grant as the reused refresh token.
  EXPECT_EQ(mcp_raw(access2, {{"jsonrpc", "2.0"}, {"id", 9}, {"method", "ping"}}).status, 401);
  // The newest refresh token was never used, and it is refused as well, so neither holder can
  // carry on without a new consent.
  Reply after = form_post("/oauth/token",
                          "grant_type=refresh_token&client_id=" + client +
                              "&refresh_token=" + rotated.body["refresh_token"].get<std::string>());
  EXPECT_EQ(after.body["error"], "invalid_grant");
  // The connection, found by id: the list's order is by creation time only.
  const json listed = owner.get("/api/agents").body["agents"];
  json ended;
  for (const auto& a : listed)
    if (a["id"] == connection["id"]) ended = a;
  ASSERT_FALSE(ended.is_null());
  // The connection is revoked but still listed, so the person can see that it ended.
  EXPECT_FALSE(ended["revoked_at"].is_null());
}

TEST_F(AssistantsTest, CodeReuseCancelAndDisconnectEndAccess) {
  // This first grant stays untouched while the code of a second one is reused. It is still alive
  // further down, so the reuse ends only the grant that came from that code.
  const Grant g = connect("Claude", "orvane:read orvane:write");
  ASSERT_FALSE(g.access.empty());
  // A second exchange of the same code ends what the first one granted.
  const std::string verifier = std::string(50, 'q');
  const std::string code = consent(authorize_query(g.client_id, g.redirect, verifier, ""));
  Reply first = exchange(g.client_id, code, g.redirect, verifier);
  // The first exchange has to succeed, or there would be no token for the reuse to end.
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(exchange(g.client_id, code, g.redirect, verifier).body["error"], "invalid_grant");
  EXPECT_EQ(mcp_raw(first.body["access_token"], {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}})
                .status,
            401);

  // Cancel sends the browser back with access_denied and connects nothing.
  const long long before = peek.scalar("SELECT count(*) FROM agents");
  // A refusal yields no code, so consent() returns an empty string. The reason is read from the
  // redirect it kept.
  EXPECT_EQ(consent(authorize_query(g.client_id, g.redirect, verifier, ""), false), "");
  EXPECT_EQ(param(last_redirect, "error"), "access_denied");
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM agents"), before);

  // Disconnecting in settings stops the token at once.
  ASSERT_EQ(rpc(g.access, "ping")["result"], json::object());
  // The reuse above revoked the other connection, which leaves the first grant as the one
  // unrevoked OAuth agent.
  const std::string id =
      peek.text("SELECT id FROM agents WHERE revoked_at IS NULL AND auth_type = 'oauth'");
  ASSERT_EQ(owner.del("/api/agents/" + id).status, 200);
  Reply gone = mcp_raw(g.access, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}});
  EXPECT_EQ(gone.status, 401);
  EXPECT_EQ(gone.body["error"], "Reconecte o agente pela seção Plugins.");
  // The refresh token must end too, or the client could fetch a new access token after the person
  // disconnected it.
  EXPECT_EQ(form_post("/oauth/token", "grant_type=refresh_token&client_id=" + g.client_id +
                                          "&refresh_token=" + g.refresh)
                .body["error"],
            "invalid_grant");
}

// What is past its time is cleared by the next grant; the new grant works, the old
// token stays refused.
TEST_F(AssistantsTest, ExpiredRequestsCodesAndTokensAreCleared) {
  const Grant old = connect("Claude", "orvane:read");
  // The value 1 lies far in the past and also marks these rows: a real expiry never has it, so the
  // checks below can find whatever was not cleared.
  peek.exec("UPDATE oauth_requests SET expires_ms = 1");
  peek.exec("UPDATE oauth_codes SET expires_ms = 1");
  peek.exec("UPDATE oauth_tokens SET expires_ms = 1");
  // One access token and one refresh token from the first grant.
  ASSERT_EQ(peek.scalar("SELECT count(*) FROM oauth_tokens"), 2);
  const Grant fresh = connect("ChatGPT", "orvane:read");
  for (const char* table : {"oauth_requests", "oauth_codes", "oauth_tokens"})
    EXPECT_EQ(peek.scalar(std::string("SELECT count(*) FROM ") + table + " WHERE expires_ms = 1"),
              0)
        << table;
  // Two again, and not four: the new pair came in and the expired pair went out.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM oauth_tokens"), 2);
  // Clearing the row doesn't change the answer for its holder: an expired token and an unknown one
  // both get 401.
  EXPECT_EQ(mcp_raw(old.access, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}).status, 401);
  EXPECT_TRUE(rpc(fresh.access, "ping").contains("result"));
}

TEST_F(AssistantsTest, ProtocolAnswersJsonOrEventStream) {
  const Grant g = connect("Claude", "orvane:read");
  json init = rpc(g.access, "initialize",
                  {{"protocolVersion", "2025-06-18"},
                   {"capabilities", json::object()},
                   {"clientInfo", {{"name", "test"}, {"version", "1"}}}});
  // The server answers with the version the client asked for.
  EXPECT_EQ(init["result"]["protocolVersion"], "2025-06-18");
  EXPECT_TRUE(init["result"]["capabilities"].contains("tools"));
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "orvane");
  // A notification has no id and gets no JSON-RPC answer, only 202 with an empty body. That is why
  // it can't go through rpc(), which expects the id back.
  Reply note = mcp_raw(g.access, {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  EXPECT_EQ(note.status, 202);
  EXPECT_TRUE(note.text.empty());
  // -32601 is JSON-RPC's "method not found". An unknown tool is different: the method tools/call
  // exists and its params are wrong, hence -32602 below.
  EXPECT_EQ(rpc(g.access, "resources/list")["error"]["code"], -32601);
  EXPECT_EQ(rpc(g.access, "tools/call", {{"name", "nope"}})["error"]["code"], -32602);

  // Only the event stream is accepted here, and mcp_raw keeps this header instead of adding its
  // default.
  Reply sse = mcp_raw(g.access, {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "ping"}},
                      {{"Accept", "text/event-stream"}});
  EXPECT_EQ(sse.status, 200);
  EXPECT_EQ(sse.header("Content-Type").rfind("text/event-stream", 0), 0u);
  // One event holds the whole answer, and the empty line ends it. The members are in alphabetical
  // order because the JSON library sorts object keys.
  EXPECT_EQ(sse.text, "event: message\ndata: {\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{}}\n\n");

  // The header names a protocol version the server doesn't speak. That is refused at the HTTP
  // level with 400, although the ping itself is valid.
  Reply version = mcp_raw(g.access, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}},
                          {{"MCP-Protocol-Version", "1999-01-01"}});
  EXPECT_EQ(version.status, 400);
  Session anon(service);
  // GET is refused as a method even without a credential, so the answer is 405 and not 401.
  EXPECT_EQ(anon.get("/mcp").status, 405);
}

TEST_F(AssistantsTest, ToolsFollowPermissionsAndAutonomy) {
  // Opened before either client connects, so a refused capture by the read-only client can only
  // come from its scope. The note is looked for in the tool's description below.
  allow("capture.create", "Capture só o que eu ditar.");
  const Grant reader = connect("ChatGPT", "orvane:read");
  const Grant writer = connect("Claude", "orvane:read orvane:write");
  const json item = owner.create({{"type", "action"}, {"title", "Enviar proposta"}});
  const std::string id = item["id"];

  // tools/list carries each rule's state and guidance.
  const json tools = rpc(writer.access, "tools/list")["result"]["tools"];
  std::set<std::string> names;
  for (const auto& t : tools) {
    names.insert(t["name"].get<std::string>());
    if (t["name"] == "capture") {
      EXPECT_NE(t["description"].get<std::string>().find("Capture só o que eu ditar."),
                std::string::npos);
      EXPECT_NE(t["description"].get<std::string>().find("allowed on your own"), std::string::npos);
    }
    if (t["name"] == "complete_item")
      EXPECT_NE(t["description"].get<std::string>().find("not allowed"), std::string::npos);
  }
  // Checks that these tools are present. Further tools in the list would not fail the test.
  for (const char* n : {"capture", "search_items", "get_item", "create_item", "update_item",
                        "complete_item", "move_item", "link_people", "link_items", "get_today",
                        "prepare_review", "complete_review", "export"})
    EXPECT_TRUE(names.count(n)) << n;

  // Read-only: reads work, every change is refused and nothing changes.
  json found = tool(reader.access, "search_items", {{"query", "proposta"}});
  ASSERT_TRUE(found.contains("result")) << found.dump();
  EXPECT_EQ(found["result"]["structuredContent"]["items"][0]["id"], id);
  EXPECT_EQ(
      tool(reader.access, "get_item", {{"id", id}})["result"]["structuredContent"]["item"]["title"],
      "Enviar proposta");
  EXPECT_TRUE(tool(reader.access, "get_today", json::object()).contains("result"));
  json refused = tool(reader.access, "capture", {{"text", "não deve entrar"}});
  // A refusal by the route is a server error in JSON-RPC terms, and the route's HTTP status
  // travels in its data. Here it is 403, as the same request over HTTP would get.
  EXPECT_EQ(refused["error"]["code"], -32000);
  EXPECT_EQ(refused["error"]["data"]["status"], 403);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM items WHERE title = 'não deve entrar'"), 0);

  // Write, but autonomy closed for completing: refused, naming the operation.
  json blocked = tool(writer.access, "complete_item", {{"id", id}});
  EXPECT_EQ(blocked["error"]["code"], -32000) << blocked.dump();
  // The message names the operation, so the assistant can tell the person which rule to open.
  EXPECT_NE(blocked["error"]["message"].get<std::string>().find("item.complete"),
            std::string::npos);
  EXPECT_EQ(owner.read(id)["status"], item["status"]);
  EXPECT_EQ(tool(writer.access, "prepare_review", {{"kind", "weekly"}})["error"]["code"], -32000);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM items WHERE type = 'review'"), 0);

  // Allowed operations go through the same routes, and history names the assistant.
  json captured = tool(writer.access, "capture", {{"text", "Ideia do Claude"}});
  ASSERT_TRUE(captured.contains("result")) << captured.dump();
  EXPECT_EQ(captured["result"]["isError"], false);
  const std::string cap = captured["result"]["structuredContent"]["item"]["id"];
  // The actor is the client's registered name, as it is the key's name for an API key.
  EXPECT_EQ(peek.text("SELECT actor FROM events WHERE item_id = '" + cap + "'"), "Claude");
  allow("item.complete");
  json completed = tool(writer.access, "complete_item", {{"id", id}, {"note", "enviada"}});
  ASSERT_TRUE(completed.contains("result")) << completed.dump();
  // The same call was refused above. Only the rule has changed since, and the token is the same.
  EXPECT_EQ(owner.read(id)["status"], "done");
  allow("item.update");
  json updated =
      tool(writer.access, "update_item", {{"id", cap}, {"fields", {{"title", "Ideia"}}}});
  ASSERT_TRUE(updated.contains("result")) << updated.dump();
  EXPECT_EQ(owner.read(cap)["title"], "Ideia");
  // Scheduling is its own rule even through the same tool.
  json dated =
      tool(writer.access, "update_item", {{"id", cap}, {"fields", {{"due_date", "2031-01-01"}}}});
  // item.update is open by now and the title change went through, so this refusal comes from the
  // field being changed.
  EXPECT_NE(dated["error"]["message"].get<std::string>().find("item.schedule"), std::string::npos);
  // The route's own validation answers as invalid params.
  allow("item.create");
  // item.create had to be opened first, otherwise the answer would be the -32000 of a closed rule
  // and the bad type would never show as -32602.
  json invalid = tool(writer.access, "create_item", {{"type", "spaceship"}, {"title", "x"}});
  EXPECT_EQ(invalid["error"]["code"], -32602) << invalid.dump();
  // An API key is a credential of /mcp too, with its own permissions.
  const std::string key =
      owner.post("/api/agents", {{"name", "Script"}, {"permissions", {{"gtd", "read"}}}})
          .body["token"];
  // The capture rule is open, so the 403 comes from the key's read-only permission. Reading with
  // the same key works on the next line.
  EXPECT_EQ(tool(key, "capture", {{"text", "pela chave"}})["error"]["data"]["status"], 403);
  EXPECT_TRUE(tool(key, "search_items", json::object()).contains("result"));
}

TEST_F(AssistantsTest, PluginsListEveryPluginHonestly) {
  // The empty scope is enough to connect. The client's name is longer than the plugin's id, yet
  // the plugin is shown as connected below.
  connect("Claude Code", "");
  Reply r = owner.get("/api/plugins");
  ASSERT_EQ(r.status, 200) << r.text;
  std::map<std::string, json> by_id;
  for (const auto& p : r.body["plugins"]) by_id[p["id"]] = p;
  // Also guards the lookups that follow: operator[] on the map adds a null entry for an id that is
  // not there.
  ASSERT_EQ(by_id.size(), 4u);
  EXPECT_EQ(by_id["wispr-flow"]["available"], false);
  EXPECT_EQ(by_id["wispr-flow"]["connected"], false);
  EXPECT_EQ(by_id["google-calendar"]["connected"], false);
  EXPECT_EQ(by_id["claude"]["connected"], true);
  // Only the assistant that went through the flow counts as connected; the other stays false even
  // though it uses the same OAuth routes.
  EXPECT_EQ(by_id["chatgpt"]["connected"], false);
}

}  // namespace

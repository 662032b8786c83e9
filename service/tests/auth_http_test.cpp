// Sign-in, sessions, account scoping and the profile, against the real service.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db_peek.h"
#include "service_process.h"
#include "smtp_sink.h"

using namespace orvane::test;

namespace {

// Joins the raw bytes of each regular file under a directory, at any depth, so a search also
// covers whatever the database keeps beside its main file.
std::string file_bytes(const std::filesystem::path& dir) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    // Binary mode keeps the bytes as they are on disk, so a match cannot be lost to newline
    // translation.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

// Unlike a fixture that signs in first, this one leaves the session anonymous, since signing in is
// what most tests examine. The service is declared before the session because the session is built
// from it.
class AuthTest : public ::testing::Test {
 protected:
  ServiceProcess service;
  Session session{service};

  // Asks for a sign-in code and returns the reply, whose id and local_code are the two halves a
  // login needs. Each call counts towards the address's limit until a sign-in succeeds.
  json challenge(const std::string& email) {
    Reply r = session.post("/api/auth/challenges", {{"email", email}, {"locale", "en"}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body;
  }
};

TEST_F(AuthTest, ConfigReportsLocalMode) {
  Reply r = session.get("/api/auth/config");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body["mode"], "local");
}

TEST_F(AuthTest, FullSignInFlowSetsSessionCookieAndCreatesAccount) {
  // Spaces and capitals are there on purpose: the address must come back trimmed and in lower
  // case, so variants of it lead to one account.
  json c = challenge("  Ana.Silva@Example.COM ");
  ASSERT_TRUE(c["local_code"].is_string());
  const std::string code = c["local_code"];
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(c["email"], "ana.silva@example.com");
  EXPECT_TRUE(c["expires_at"].is_string());

  // Wrong code first: 401, and the challenge still works afterwards.
  std::string wrong = code == "000000" ? "111111" : "000000";
  Reply bad = session.post("/api/auth/login", {{"id", c["id"]}, {"code", wrong}});
  EXPECT_EQ(bad.status, 401);
  EXPECT_TRUE(bad.header("Set-Cookie").empty());

  Reply ok = session.post("/api/auth/login", {{"id", c["id"]}, {"code", code}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  const std::string cookie = ok.header("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos);
  EXPECT_NE(cookie.find("Path=/"), std::string::npos);
  // 30 days in seconds: 30 × 86,400 = 2,592,000.
  EXPECT_NE(cookie.find("Max-Age=2592000"), std::string::npos);
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);  // plain http here
  // Keeps the part before the first ";", the name and value. The attributes after it are for the
  // browser and are not sent back.
  session.cookie = cookie.substr(0, cookie.find(';'));

  Reply me = session.get("/api/me");
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["account"]["email"], "ana.silva@example.com");
  EXPECT_EQ(me.body["account"]["locale"], "en");
  EXPECT_EQ(me.body["account"]["timezone"], "America/Sao_Paulo");
  // The sign-in never asked for a name, so the service has to fill one in.
  EXPECT_FALSE(me.body["account"]["name"].get<std::string>().empty());

  // The code works once only.
  Reply again = session.post("/api/auth/login", {{"id", c["id"]}, {"code", code}});
  EXPECT_EQ(again.status, 401);

  // Signing in again with the same address reaches the same account.
  Session second(service);
  json account = second.sign_in("ana.silva@example.com");
  EXPECT_EQ(account["id"], me.body["account"]["id"]);
}

TEST_F(AuthTest, ExpiredCodeIsRefused) {
  json c = challenge("late@example.com");
  // Moves the expiry to the epoch in the database instead of waiting for it. The login below uses
  // the right code, so expiry is the sole reason for its refusal.
  DbPeek(service.data_dir()).exec("UPDATE challenges SET expires_ms = 0");
  Reply r = session.post("/api/auth/login", {{"id", c["id"]}, {"code", c["local_code"]}});
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["error"], "Código incorreto ou expirado. Solicite outro código se necessário.");
}

TEST_F(AuthTest, RepeatedWrongCodesBurnTheChallenge) {
  json c = challenge("guess@example.com");
  const std::string code = c["local_code"];
  for (int i = 0; i < 5; ++i) {
    // Adds 1 to 5 to the real code and wraps at a million, so no guess can equal it: 999999 gives
    // 0, then 1.
    std::string wrong = std::to_string((std::stoi(code) + 1 + i) % 1000000);
    // Restores the leading zeros: 43 becomes "000043". A shorter string would be refused as
    // malformed with 400 and would not test a wrong guess.
    wrong.insert(0, 6 - wrong.size(), '0');
    EXPECT_EQ(session.post("/api/auth/login", {{"id", c["id"]}, {"code", wrong}}).status, 401);
  }
  // The code is right this time, but five failures have already used up the challenge.
  EXPECT_EQ(session.post("/api/auth/login", {{"id", c["id"]}, {"code", code}}).status, 401);
}

TEST_F(AuthTest, TooManyChallengesForOneAddressAnswer429) {
  // All five must answer 200, which challenge() checks; the sixth request is the one over the
  // limit.
  for (int i = 0; i < 5; ++i) challenge("busy@example.com");
  Reply r = session.post("/api/auth/challenges", {{"email", "busy@example.com"}});
  EXPECT_EQ(r.status, 429);
  EXPECT_TRUE(r.body["error"].is_string());
  // Another address is not affected.
  EXPECT_EQ(session.post("/api/auth/challenges", {{"email", "calm@example.com"}}).status, 200);
}

TEST_F(AuthTest, SuccessfulSignInsDoNotCountTowardsTheLimit) {
  // Eight rounds go past the five requests that block an address when none of them ends in a
  // sign-in.
  for (int i = 0; i < 8; ++i) {
    Session s(service);
    s.sign_in("often@example.com");
    EXPECT_EQ(s.get("/api/me").status, 200) << i;
  }
}

TEST_F(AuthTest, InvalidInputIs400) {
  // Each body is wrong in shape: an address that is malformed, of the wrong type or missing, or a
  // code that is too short or holds a letter.
  struct Case {
    std::string path;
    json body;
  } cases[] = {
      {"/api/auth/challenges", {{"email", "not-an-email"}}},
      {"/api/auth/challenges", {{"email", "a@b"}}},
      {"/api/auth/challenges", {{"email", "two@@example.com"}}},
      {"/api/auth/challenges", {{"email", 42}}},
      {"/api/auth/challenges", json::object()},
      {"/api/auth/login", {{"id", "x"}, {"code", "12345"}}},
      {"/api/auth/login", {{"id", "x"}, {"code", "12a456"}}},
  };
  for (const auto& c : cases) {
    Reply r = session.post(c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.path << " " << c.body.dump();
    EXPECT_TRUE(r.body["error"].is_string());
  }
  // A well-formed code for an unknown challenge is a failed sign-in, 401, and not malformed input.
  EXPECT_EQ(session.post("/api/auth/login", {{"id", "unknown"}, {"code", "123456"}}).status, 401);
}

TEST_F(AuthTest, LogoutEndsTheSessionAndExpiresTheCookie) {
  session.sign_in("bye@example.com");
  // Saved before logging out and put back afterwards, so the next requests certainly carry the old
  // cookie and the refusal comes from the server.
  const std::string old_cookie = session.cookie;
  Reply out = session.post("/api/auth/logout", nullptr);
  EXPECT_EQ(out.status, 200);
  // A zero lifetime makes the browser drop the cookie at once.
  EXPECT_NE(out.header("Set-Cookie").find("Max-Age=0"), std::string::npos);
  // The old cookie no longer opens anything, even if a client kept it.
  session.cookie = old_cookie;
  EXPECT_EQ(session.get("/api/me").status, 401);
  EXPECT_EQ(session.get("/api/items").status, 401);
}

TEST_F(AuthTest, CodesAndSessionTokensAreNotStoredInTheClear) {
  json c = challenge("secret@example.com");
  Reply ok = session.post("/api/auth/login", {{"id", c["id"]}, {"code", c["local_code"]}});
  ASSERT_EQ(ok.status, 200);
  const std::string cookie = ok.header("Set-Cookie");
  // Takes what lies between the first "=" and the first ";". In "s=abc; Path=/" these are at 1 and
  // 5, so the length is 5 - 1 - 1 = 3.
  const std::string token = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
  // A very short string could turn up in the files by chance; this length makes a match below
  // meaningful.
  ASSERT_GE(token.size(), 32u);
  const std::string stored = file_bytes(service.data_dir());
  EXPECT_EQ(stored.find(token), std::string::npos);
  DbPeek db(service.data_dir());
  const std::string code = c["local_code"];
  // Six digits could appear somewhere in the raw files by accident, so the code is looked for in
  // the challenge's columns instead.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM challenges WHERE instr(code_hash, '" + code +
                      "') > 0 OR instr(id, '" + code + "') > 0"),
            0);
  // 64 characters is a 32-byte digest written in hex.
  EXPECT_EQ(db.scalar("SELECT length(code_hash) FROM challenges"), 64);
}

TEST_F(AuthTest, ScopedCallsNeedTheSessionAndTheRightAccount) {
  EXPECT_EQ(session.get("/api/items").status, 401);
  EXPECT_EQ(session.get("/api/me").status, 401);
  EXPECT_EQ(session.get("/api/counts").status, 401);

  json account = session.sign_in("owner@example.com");
  Reply ok = session.get("/api/counts");
  EXPECT_EQ(ok.status, 200);
  // The reply names the account it was served for, taken from the session since this request sent
  // no such header.
  EXPECT_EQ(ok.header("X-Orvane-Account"), account["id"]);

  // The cookie is valid, but the header names another account. The mismatch alone is answered as a
  // lost session.
  Reply foreign = session.get("/api/items", {{"X-Orvane-Account", "someone-else"}});
  EXPECT_EQ(foreign.status, 401);
  EXPECT_EQ(foreign.body["error"], "A sessão mudou. Entre novamente.");
  // GET /api/me never needs the header, even a wrong one is not checked there.
  EXPECT_EQ(session.get("/api/me", {{"X-Orvane-Account", "someone-else"}}).status, 200);

  // Another account cannot see this account's items.
  json item = session.create({{"type", "action"}, {"title", "Private"}});
  Session other(service);
  other.sign_in("other@example.com");
  // The answer is 404 and not 403, so it does not reveal that the item exists.
  EXPECT_EQ(other.get("/api/items/" + item["id"].get<std::string>()).status, 404);
  EXPECT_EQ(other.get("/api/items?include_closed=1").body["items"].size(), 0u);
}

TEST_F(AuthTest, NoEndpointReachesAnotherAccountsRecords) {
  session.sign_in("alice@example.com");
  json item = session.create({{"type", "action"}, {"title", "Alice's"}});
  json person = session.create({{"type", "person"}, {"title", "Bob"}});
  const std::string id = item["id"];
  // An event id from the first account's history, needed below to try reverting it through the
  // second account's own item.
  const std::string event_id = session.read(id)["events"][0]["id"];

  Session mallory(service);
  mallory.sign_in("mallory@example.com");
  // Lets the second account aim at a route it may use and place the foreign id in the body or
  // further along the path, where a check on the first id alone would miss it.
  json own = mallory.create({{"type", "action"}, {"title", "Mine"}});
  const std::string own_id = own["id"];
  // Foreign records answer 404 as if they did not exist. The exception is a foreign person inside
  // a people list, which is refused as invalid input with 400.
  struct Case {
    std::string method, path;
    json body;
    int status;
  } cases[] = {
      {"PATCH", "/api/items/" + id, {{"title", "x"}, {"revision", 1}}, 404},
      {"POST", "/api/items/" + id + "/complete", json::object(), 404},
      {"POST", "/api/items/" + id + "/notes", {{"content", "x"}}, 404},
      {"POST", "/api/items/" + own_id + "/relations", {{"to_id", id}, {"kind", "related_to"}}, 404},
      {"POST", "/api/items/" + own_id + "/people", {{"people", {{{"id", person["id"]}, {"role", "involved"}}}}}, 400},
      {"POST", "/api/items/" + own_id + "/events/" + event_id + "/revert", json::object(), 404},
      {"POST", "/api/items", {{"type", "action"}, {"title", "x"}, {"origin_id", id}}, 404},
      {"GET", "/api/people/" + person["id"].get<std::string>(), nullptr, 404},
      {"DELETE", "/api/people/" + person["id"].get<std::string>(), {{"revision", 1}}, 404},
  };
  for (const auto& c : cases) {
    // GET drops the body, and a method not named here falls through to POST, so a new verb in the
    // table needs its own branch.
    Reply r = c.method == "GET"     ? mallory.get(c.path)
              : c.method == "PATCH" ? mallory.patch(c.path, c.body)
              : c.method == "DELETE" ? mallory.del(c.path, c.body)
                                     : mallory.post(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.text;
  }
  // A refusal status does not prove that nothing was written, so the owner reads the record back.
  json untouched = session.read(id);
  EXPECT_EQ(untouched["title"], "Alice's");
  EXPECT_EQ(untouched["status"], "open");
  EXPECT_TRUE(untouched["notes"].empty());
  // Bob is still listed, so the foreign delete had no effect.
  EXPECT_EQ(session.get("/api/people").body["items"].size(), 1u);
}

// Behind our own TLS proxy the cookie is Secure and the https origin is the page's own;
// the same header from a peer that is not one of our proxies changes nothing.
TEST(AuthBehindProxy, OnlyATrustedProxySaysTheRequestCameOverTls) {
  // The test connects from 127.0.0.1. The first run lists that address as a proxy; the second
  // lists one that the test does not connect from, so the same header must be ignored.
  for (const bool proxy_trusted : {true, false}) {
    ServiceProcess service(ServiceProcess::Options{
        .args = proxy_trusted ? std::vector<std::string>{"--trusted-proxies", "127.0.0.1"}
                              : std::vector<std::string>{"--trusted-proxies", "192.0.2.1"}});
    Session session(service);
    Reply c = session.post("/api/auth/challenges", {{"email", "tls@example.com"}});
    Reply ok =
        session.post("/api/auth/login", {{"id", c.body["id"]}, {"code", c.body["local_code"]}},
                     {{"X-Forwarded-Proto", "https"}});
    ASSERT_EQ(ok.status, 200) << ok.text;
    // Comparing with the flag checks both directions: Secure has to be there in the first run and
    // absent in the second.
    EXPECT_EQ(ok.header("Set-Cookie").find("; Secure") != std::string::npos, proxy_trusted)
        << ok.header("Set-Cookie");
    session.cookie = ok.header("Set-Cookie").substr(0, ok.header("Set-Cookie").find(';'));
    const std::string https_origin = "https://127.0.0.1:" + std::to_string(service.port());
    // The origin is accepted only if the service believes the page was served over https. In the
    // second run it still takes itself to be on http, so the https origin is foreign.
    EXPECT_EQ(
        session.get("/api/me", {{"Origin", https_origin}, {"X-Forwarded-Proto", "https"}}).status,
        proxy_trusted ? 200 : 403);
    // Without the forwarded header the request counts as plain http, even from a listed proxy.
    EXPECT_EQ(session.get("/api/me", {{"Origin", https_origin}}).status, 403);
  }
}

TEST_F(AuthTest, ForeignOriginIsRefused) {
  session.sign_in("origin@example.com");
  Reply evil = session.get("/api/me", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(evil.status, 403);
  EXPECT_EQ(evil.body["error"], "Origem da requisição inválida.");
  // Same host, different port: that is another origin too, and it is refused for writes as well as
  // reads.
  EXPECT_EQ(session.post("/api/items", {{"type", "action"}, {"title", "x"}},
                         {{"Origin", "http://127.0.0.1:1"}})
                .status,
            403);
  // The session is the same throughout, so this shows the refusals above came from the Origin
  // header.
  EXPECT_EQ(session.get("/api/me", {{"Origin", service.origin()}}).status, 200);
}

TEST_F(AuthTest, ProfileEditValidatesEachField) {
  session.sign_in("profile@example.com");
  // Each case expects its own message. A name of spaces is empty once trimmed, 101 characters is
  // one over the limit, and an unknown key is refused even beside a valid name.
  struct Case {
    json body;
    int status;
    std::string error;
  } cases[] = {
      {{{"name", "  "}}, 400, "Nome deve ter entre 1 e 100 caracteres."},
      {{{"name", std::string(101, 'a')}}, 400, "Nome deve ter entre 1 e 100 caracteres."},
      {{{"timezone", "Mars/Olympus"}}, 400, "Fuso inválido."},
      {{{"timezone", "GMT+3"}}, 400, "Fuso inválido."},  // an ICU invention, not a zone name
      {{{"locale", "fr"}}, 400, "Idioma não suportado."},
      {{{"name", "A"}, {"color", "red"}}, 400, "Informe somente nome, fuso e idioma."},
  };
  for (const auto& c : cases) {
    Reply r = session.patch("/api/me", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    EXPECT_EQ(r.body["error"], c.error) << c.body.dump();
  }
  Reply ok = session.patch("/api/me", {{"name", "  Ana Maria  "},
                                       {"timezone", " Europe/Lisbon "},
                                       {"locale", "pt-BR"}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  // The stored name is the trimmed one, so the 1 to 100 limit applies to what remains after
  // trimming.
  EXPECT_EQ(ok.body["account"]["name"], "Ana Maria");
  EXPECT_EQ(ok.body["account"]["timezone"], "Europe/Lisbon");
  // Read in a new request, so the change was saved and not just echoed by the edit.
  EXPECT_EQ(session.get("/api/me").body["account"]["locale"], "pt-BR");
  // Legacy aliases of the zone list the settings page offers are zone names too.
  for (const char* zone : {"Zulu", "US/Pacific", "Etc/GMT+12", "UTC"})
    EXPECT_EQ(session.patch("/api/me", {{"timezone", zone}}).status, 200) << zone;
}

TEST(AuthEmailMode, ChallengeAnswers503WhenTheMailServerRefuses) {
  // Has to exist before the service starts, because its port goes into the service's arguments.
  SmtpSink sink;
  sink.set_refusing(true);
  ServiceProcess service({.web_dir = std::nullopt,
                          .auth = "email",
                          .args = {"--smtp-host", "127.0.0.1", "--smtp-port",
                                   std::to_string(sink.port()), "--smtp-tls", "none",
                                   "--smtp-from", "codes@orvane.test"}});
  Session session(service);
  EXPECT_EQ(session.get("/api/auth/config").body["mode"], "email");
  Reply r = session.post("/api/auth/challenges", {{"email", "mail@example.com"}});
  EXPECT_EQ(r.status, 503);
  // In email mode the reply must not carry the code, even when the mail could not be sent;
  // otherwise anyone could sign in as that address.
  EXPECT_FALSE(r.body.contains("local_code"));
  // One attempt shows that the service did reach the mail server and did not retry before
  // answering.
  EXPECT_EQ(sink.attempts(), 1u);
}

}  // namespace

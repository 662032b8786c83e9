// Running the service for more than one person: behind a reverse proxy, its request log,
// /healthz, body limits per route, and the configuration file.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "service_process.h"
#include "smtp_sink.h"

using namespace orvane::test;

namespace {

// Runs the service as a deployment would and checks from outside what its settings change: cookies
// and accepted origins, the address a client is counted under, body limits, the request log and
// the configuration file. Most tests start a ServiceProcess with chosen flags and drive it through
// a Session. Most of the configuration tests instead run the program with --print-config and
// compare its exit code and output. The log test gathers secrets while the service runs, then
// searches the log file once the service object is gone.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// --- Behind a reverse proxy ---------------------------------------------------------

TEST(BehindProxy, AnHttpsPublicOriginMakesCookiesSecureAndIsTheOneOriginAllowed) {
  ServiceProcess service({.web_dir = std::nullopt,
                          .auth = "local",
                          .args = {"--public-origin", "https://orvane.example.test"}});
  Session session(service);
  Reply c = session.post("/api/auth/challenges", {{"email", "proxy@example.com"}});
  ASSERT_EQ(c.status, 200) << c.text;
  // No X-Forwarded-Proto: the published origin alone says the page is on https.
  Reply ok =
      session.post("/api/auth/login", {{"id", c.body["id"]}, {"code", c.body["local_code"]}});
  // The login is made by hand here, not with sign_in, because the test needs the raw Set-Cookie
  // header from the reply.
  ASSERT_EQ(ok.status, 200);
  const std::string cookie = ok.header("Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  // Only the name=value part goes back to the service: "a=b; Secure" becomes "a=b". The cookie and
  // the account are filled in by hand so that the logout below acts for the signed-in account.
  session.cookie = cookie.substr(0, cookie.find(';'));
  session.account_id = ok.body["account"]["id"];
  Reply out = session.post("/api/auth/logout", nullptr);
  // The cookie sent at logout must carry Secure too, not only the one that opened the session.
  EXPECT_NE(out.header("Set-Cookie").find("; Secure"), std::string::npos);

  Session again(service);
  again.sign_in("proxy2@example.com");
  // Host and Origin as a browser would send them on the published page, although the test itself
  // connects to the local port.
  const httplib::Headers published = {{"Host", "orvane.example.test"},
                                      {"Origin", "https://orvane.example.test"}};
  EXPECT_EQ(again.post("/api/captures", {{"text", "through the proxy"}}, published).status, 200);
  // The second row begins with the complete published origin, so a comparison by prefix would
  // wrongly accept it. The last row shows that the refusals come from the origin and not from the
  // rest of the request.
  const struct {
    const char* origin;
    int status;
  } origins[] = {{"https://evil.example", 403},
                 {"https://orvane.example.test.evil.example", 403},
                 {"https://orvane.example.test", 200}};
  for (const auto& o : origins)
    EXPECT_EQ(again
                  .post("/api/captures", {{"text", std::string("from ") + o.origin}},
                        {{"Host", "orvane.example.test"}, {"Origin", o.origin}})
                  .status,
              o.status)
        << o.origin;
}

// 30 codes per client address in ten minutes; each request a new address and e-mail.
int challenges_until_refused(Session& s, const std::function<std::string(int)>& forwarded) {
  // Forty tries leave ten beyond the expected limit of 30, enough to tell a late refusal from
  // none.
  for (int i = 0; i < 40; ++i) {
    // The e-mail changes with each try, so the count reached belongs to the client address and not
    // to one mailbox.
    Reply r = s.post("/api/auth/challenges", {{"email", "p" + std::to_string(i) + "@example.com"}},
                     {{"X-Forwarded-For", forwarded(i)}});
    // The index equals the number of requests accepted before: tries 0 to 29 pass, try 30 is
    // refused, and 30 is returned.
    if (r.status == 429) return i;
    EXPECT_EQ(r.status, 200) << r.text;
  }
  // No refusal at all gives -1, which cannot be mistaken for a count.
  return -1;
}

TEST(BehindProxy, AForgedForwardedForFromAnUntrustedPeerIsIgnored) {
  // The proxy is elsewhere; this loopback peer is a client like any other.
  ServiceProcess service(
      {.web_dir = std::nullopt, .auth = "local", .args = {"--trusted-proxies", "10.9.9.9"}});
  Session s(service);
  EXPECT_EQ(challenges_until_refused(s, [](int i) { return "203.0.113." + std::to_string(i + 1); }),
            30);
}

TEST(BehindProxy, ATrustedProxyNamesTheClientAndOnlyItsOwnHopCounts) {
  ServiceProcess service(
      {.web_dir = std::nullopt, .auth = "local", .args = {"--trusted-proxies", "127.0.0.1"}});
  Session s(service);
  // Whatever a client writes left of the proxy's own entry does not make it another client.
  EXPECT_EQ(challenges_until_refused(
                s, [](int i) { return "198.51.100." + std::to_string(i) + ", 203.0.113.7"; }),
            30);
  // Another client behind the same proxy has its own allowance.
  Reply other = s.post("/api/auth/challenges", {{"email", "other@example.com"}},
                       {{"X-Forwarded-For", "203.0.113.8"}});
  EXPECT_EQ(other.status, 200) << other.text;
}

// --- Health, limits, log --------------------------------------------------------------

TEST(ServerBasics, HealthzAnswersWithoutAccountDataAndSignInBodiesAreSmall) {
  ServiceProcess service;
  Session s(service);
  Reply health = s.get("/healthz");
  EXPECT_EQ(health.status, 200);
  // The whole body is compared, so a field added to the health answer fails the test.
  EXPECT_EQ(health.body, json({{"status", "ok"}}));
  s.sign_in("health@example.com");
  // Asked again with a signed-in session, since account data could only show up once there is an
  // account.
  EXPECT_EQ(s.get("/healthz").body, json({{"status", "ok"}}));
  EXPECT_EQ(s.get("/healthz").header("X-Orvane-Account"), "");

  // The body is valid JSON with a proper e-mail address, so its size of just over 70,000 bytes is
  // the only reason to refuse it.
  const std::string padded =
      json({{"email", "big@example.com"}, {"pad", std::string(70000, 'x')}}).dump();
  Reply big = s.post_raw("/api/auth/challenges", padded);
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body["error"], "Requisição muito grande.");
  // Other routes keep the large limit (notes, imports).
  Reply note = s.post("/api/captures", {{"text", "fine"}, {"pad", std::string(70000, 'x')}});
  EXPECT_EQ(note.status, 200) << note.text;
}

TEST(ServerBasics, TheRequestLogHasOneLinePerRequestAndNoSecrets) {
  // The sink comes before the service because its port number goes into the service's arguments.
  SmtpSink sink;
  const auto log_dir = make_temp_dir("orvane-log");
  const auto log = log_dir / "service.log";
  // Declared outside the block below because they are searched for after the service object has
  // been destroyed.
  std::string code, token, challenge_id, account;
  {
    ServiceProcess service(
        {.web_dir = std::nullopt,
         .auth = "email",
         .args = {"--smtp-host", "127.0.0.1", "--smtp-port", std::to_string(sink.port()),
                  "--smtp-tls", "none", "--smtp-from", "codes@orvane.test"},
         .env = {},
         .stderr_file = log});
    Session s(service);
    Reply c = s.post("/api/auth/challenges", {{"email", "log@example.com"}, {"locale", "en"}});
    ASSERT_EQ(c.status, 200);
    // In e-mail mode the test takes the code from the message, so it has to wait until the mail
    // has arrived.
    ASSERT_TRUE(sink.wait_for(1));
    std::smatch m;
    // Kept in a named string because the match results point into it; a temporary would be gone
    // before m is read.
    const std::string text = sink.mails()[0].part("text/plain");
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\d{6})")));
    code = m[0];
    challenge_id = c.body["id"];
    Reply ok = s.post("/api/auth/login", {{"id", challenge_id}, {"code", code}});
    ASSERT_EQ(ok.status, 200);
    // Cuts the header down in two steps: "orvane_session=abc; Path=/" becomes
    // "orvane_session=abc", then "abc". The bare token is needed because the log is searched for
    // the value on its own.
    token = ok.header("Set-Cookie").substr(0, ok.header("Set-Cookie").find(';'));
    token = token.substr(token.find('=') + 1);
    s.cookie = "orvane_session=" + token;
    account = ok.body["account"]["id"];
    s.account_id = account;
    const json item = s.create({{"type", "action"}, {"title", "logged"}});
    EXPECT_EQ(s.get("/api/items/" + item["id"].get<std::string>()).status, 200);
    // The login code serves as the search text, so a logged query string would be caught by the
    // search for secrets below.
    EXPECT_EQ(s.get("/api/items?q=" + code).status, 200);  // a query is never logged
    EXPECT_EQ(s.get("/api/nothing").status, 404);
    EXPECT_EQ(s.post("/api/auth/logout", nullptr).status, 200);
  }
  const std::string all = read_text(log);
  ASSERT_FALSE(all.empty());
  // The raw text is searched, not the parsed lines, so output that is not a request line is
  // covered as well.
  for (const std::string& secret : {code, token, challenge_id, std::string("orvane_session")})
    EXPECT_EQ(all.find(secret), std::string::npos) << "the log holds " << secret;

  std::vector<json> lines;
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) {
    // The file holds whatever the service wrote to stderr. Text that is not JSON and records
    // without a route are passed over, which leaves the request lines.
    json j = json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.contains("route")) lines.push_back(j);
  }
  // Returns the first matching line, or JSON null when there is none. Check is_null() before
  // reading fields from the result.
  auto find = [&](const std::string& method, const std::string& route) -> json {
    for (const auto& j : lines)
      if (j["method"] == method && j["route"] == route) return j;
    return nullptr;
  };
  const json challenge = find("POST", "/api/auth/challenges");
  ASSERT_FALSE(challenge.is_null()) << all;
  EXPECT_EQ(challenge["status"], 200);
  // This request came before the sign-in, so there is no account to name.
  EXPECT_FALSE(challenge.contains("account"));
  // The item was read by its id, but the log names the route with {} in place of the value.
  const json read = find("GET", "/api/items/{}");
  ASSERT_FALSE(read.is_null()) << all;
  EXPECT_EQ(read["status"], 200);
  EXPECT_EQ(read["account"], account);
  EXPECT_TRUE(read["ms"].is_number());
  EXPECT_TRUE(read["time"].is_string());
  // The request for /api/nothing matched no route, and the log says (none) without repeating the
  // path that was asked for.
  const json missing = find("GET", "(none)");
  ASSERT_FALSE(missing.is_null());
  EXPECT_EQ(missing["status"], 404);
  // Every request of the run, one line each (the kit's readiness probes included).
  std::size_t creates = 0;
  // The comparison adds 1 for a match and 0 otherwise. One create was sent, so a total of 2 would
  // mean a request logged twice.
  for (const auto& j : lines) creates += j["method"] == "POST" && j["route"] == "/api/items";
  EXPECT_EQ(creates, 1u);
  std::filesystem::remove_all(log_dir);
}

// --- The configuration file ------------------------------------------------------------

// Every key with a value other than its default, in the order the service prints them.
constexpr const char* kEveryKey = R"(listen = "127.0.0.1:4999"
data = "orvane-data"
web = "web-build"
auth = "email"
public_origin = "https://orvane.example.test"
trusted_proxies = ["10.0.0.2", "::1"]
log_requests = false

[smtp]
host = "mail.example.test"
port = 465
tls = "implicit"
user = "codes@example.test"
password_file = "smtp-password"
from = "Orvane <codes@example.test>"

[ai]
url = "https://models.example.test/v1/chat/completions"
model = "small-model"
timeout_ms = 9000

[google]
client_id = "client-1"
auth_url = "https://auth.example.test/o"
token_url = "https://auth.example.test/token"
revoke_url = "https://auth.example.test/revoke"
api_url = "https://calendar.example.test/v3"

[backup]
dir = "backups"
keep = 30
at = "04:15"
)";

// GoogleTest builds a new fixture object for each test, so each test has a directory of its own.
// The destructor removes it even when an ASSERT ends the test early.
class ConfigFileTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = make_temp_dir("orvane-config");
  ~ConfigFileTest() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) {
    const auto file = dir / name;
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before a program is started to read it. Writing to a name already in use replaces the old
    // content.
    std::ofstream(file) << text;
    return file.string();
  }
};

TEST_F(ConfigFileTest, EveryKeyRoundTrips) {
  const std::string file = write("every.toml", kEveryKey);
  ProgramRun printed = run_service_program({"--config", file, "--print-config"});
  ASSERT_EQ(printed.exit_code, 0) << printed.output;
  // An exact comparison: the order of the keys, the quoting and the blank lines all count. A new
  // setting that is printed has to be added to kEveryKey in the same place.
  EXPECT_EQ(printed.output, kEveryKey);
  // What it prints reads back to the same.
  const std::string again = write("again.toml", printed.output);
  EXPECT_EQ(run_service_program({"--config", again, "--print-config"}).output, kEveryKey);
}

TEST_F(ConfigFileTest, FlagsOverrideTheFile) {
  const std::string file = write("every.toml", kEveryKey);
  // One flag stands before --config and the others after it, so the result must not depend on
  // which side of the file name a flag is on.
  ProgramRun printed = run_service_program({"--listen", "127.0.0.1:5000", "--config", file,
                                            "--smtp-port", "2525", "--log-requests", "on",
                                            "--trusted-proxies", "10.1.1.1", "--print-config"});
  ASSERT_EQ(printed.exit_code, 0) << printed.output;
  EXPECT_NE(printed.output.find("listen = \"127.0.0.1:5000\"\n"), std::string::npos);
  EXPECT_NE(printed.output.find("port = 2525\n"), std::string::npos);
  EXPECT_NE(printed.output.find("log_requests = true\n"), std::string::npos);
  EXPECT_NE(printed.output.find("trusted_proxies = [\"10.1.1.1\"]\n"), std::string::npos);
  EXPECT_NE(printed.output.find("keep = 30\n"), std::string::npos);  // the file's, untouched
}

TEST_F(ConfigFileTest, UnknownKeysAndBadValuesFailWithTheLine) {
  struct Case {
    std::string text;
    int line;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"listen = \"127.0.0.1:1\"\nlisten_on = \"x\"\n", 2, "unknown key listen_on"},
      {"auth = \"local\"\n\n[smtp]\nhots = \"mail\"\n", 4, "unknown key smtp.hots"},
      {"auth = \"local\"\n[mail]\nhost = \"x\"\n", 2, "unknown key mail"},
      {"[smtp]\npassword = \"secret\"\n", 2, "smtp.password is never read"},
      {"auth = \"magic\"\n", 1, "auth is \"local\" or \"email\""},
      {"data = \"d\"\nlisten = 4870\n", 2, "listen needs a text in quotes"},
      {"listen = \"nohost\"\n", 1, "listen needs HOST:PORT"},
      {"[smtp]\nport = 70000\n", 2, "smtp.port needs a whole number from 1 to 65535"},
      {"[smtp]\ntls = \"maybe\"\n", 2, "smtp.tls is"},
      {"public_origin = \"https://x.test/path\"\n", 1, "public_origin needs https://HOST[:PORT]"},
      {"trusted_proxies = [\"proxy.local\"]\n", 1, "trusted_proxies needs IP addresses"},
      {"log_requests = \"yes\"\n", 1, "log_requests needs true or false"},
      {"[backup]\nkeep = 0\n", 2, "backup.keep needs a whole number"},
      {"[backup]\nat = \"25:00\"\n", 2, "backup.at needs a time of day HH:MM"},
      {"[ai]\nurl = \"ftp://x\"\n", 2, "ai.url needs an http(s)"},
      {"web = \"a\"\nweb = \"b\"\n", 2, ""},  // a key twice is a TOML error
      {"listen = \"127.0.0.1:1\n", 1, ""},    // an unfinished text
  };
  for (const auto& c : cases) {
    const std::string file = write("bad.toml", c.text);
    ProgramRun run = run_service_program({"--config", file, "--print-config"});
    EXPECT_EQ(run.exit_code, 2) << c.text;
    // The expected prefix is the path as it was given, then the line, as in "bad.toml:4:", so a
    // message that names the right key but the wrong line still fails.
    EXPECT_NE(run.output.find(file + ":" + std::to_string(c.line) + ":"), std::string::npos)
        << c.text << "\n"
        << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // Bad flag values fail the same way, naming the flag.
  ProgramRun flag = run_service_program({"--smtp-port", "many", "--print-config"});
  EXPECT_EQ(flag.exit_code, 2);
  EXPECT_NE(flag.output.find("--smtp-port needs a whole number"), std::string::npos);
}

TEST_F(ConfigFileTest, TheServiceRunsFromAConfigurationFile) {
  // The public origin is set in the file alone and by no flag, so the Secure cookie and the
  // accepted Host below can come only from reading it.
  const std::string file =
      write("run.toml", "public_origin = \"https://from-file.example.test\"\n");
  ServiceProcess service({.web_dir = std::nullopt, .auth = "local", .args = {"--config", file}});
  Session s(service);
  Reply c = s.post("/api/auth/challenges", {{"email", "file@example.com"}});
  ASSERT_EQ(c.status, 200);
  Reply ok = s.post("/api/auth/login", {{"id", c.body["id"]}, {"code", c.body["local_code"]}});
  EXPECT_NE(ok.header("Set-Cookie").find("; Secure"), std::string::npos);
  // The name from the file must also pass the Host check, not only change the cookie.
  EXPECT_EQ(s.get("/healthz", {{"Host", "from-file.example.test"}}).status, 200);
}

}  // namespace

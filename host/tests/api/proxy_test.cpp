/*
 * Sends API requests through NativeApi to a raw loopback server and checks both what the caller
 * gets back and what reached the wire. The answer function picks the server's reply from the
 * request path, and the Proxy fixture connects a fresh NativeApi to that server and to the system
 * keyring for each test. Session items are stored under a unique identifier and cleared
 * afterwards. The last two tests read the server's event log to prove that exchanges do not
 * overlap, first with direct calls and then through the command dispatcher.
 */
#include "api/native_api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "keyring_support.h"
#include "lib/commands.h"
#include "raw_http_server.h"
#include "shell/secret_service.h"

namespace orvane::host {
namespace {

using testing::RawHttpServer;
using testing::RawRequest;

// Expected in two situations: when the connection is refused, and when a header value contains a
// line break.
constexpr std::string_view kConnectMessage =
    "Não foi possível conectar ao Orvane. Confira sua conexão com a internet e tente novamente.";

// Runs on the server's connection threads, possibly several at once, so it keeps no state. A path
// without a case of its own is echoed in the body, which lets a test see the target exactly as it
// was sent.
std::string answer(const RawRequest& request) {
  const std::string& target = request.target;
  // The cookie travels with the redirect itself, so a test can tell whether it is kept even though
  // the redirect is refused.
  if (target == "/api/redirect")
    return RawHttpServer::response(
        302, "", {"Location: /elsewhere", "Set-Cookie: sid=after-redirect; Path=/; Max-Age=3600"},
        "Found");
  if (target == "/api/unauthorized")
    return RawHttpServer::response(401, "{\"error\":\"unauthorized\"}", {}, "Unauthorized");
  if (target == "/api/broken")
    return RawHttpServer::response(500, "boom", {}, "Internal Server Error");
  // Mixes name spellings, a repeated Retry-After and several headers that must not reach the
  // caller.
  if (target == "/api/headers")
    return RawHttpServer::response(
        200, "{}",
        {"Content-Type: application/json; charset=utf-8",
         "content-disposition: attachment; filename=\"x.json\"", "Retry-After: 5",
         "Retry-After: 30", "X-Orvane-Account: acc-1", "Set-Cookie: visit=1",
         "Location: /somewhere", "X-Other: no", "Server: test"});
  if (target == "/api/non-ascii-header")
    return RawHttpServer::response(
        200, "",
        {"Content-Disposition: attachment; filename=\"caf\xC3\xA9.json\"",
         "X-Orvane-Account: \tacc\t2"});
  // FF and FE can never occur in UTF-8, C3 A9 is a valid character, and E2 82 is a three-byte
  // sequence cut after its second byte.
  if (target == "/api/invalid-utf8")
    return RawHttpServer::response(200, "ok \xFF\xFE caf\xC3\xA9 \xE2\x82");
  // Promises 1000 bytes but delivers 15 before the server closes the connection.
  if (target == "/api/truncated") {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n";
    return head + "only part of it";
  }
  // The delay leaves a second request time to arrive while this one is still unanswered, if
  // nothing holds it back.
  if (target == "/api/slow") {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return RawHttpServer::response(200, std::string(200'000, 's'));
  }
  return RawHttpServer::response(200, "ok:" + target, {"Content-Type: text/plain"});
}

// Binds to port 0, so the kernel picks a free port, reads the number back and closes the socket.
// Nothing ever listened on it, so a connection there is refused.
std::uint16_t unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The server is declared first, so it is listening before SetUp asks for its origin, and it is
// destroyed last, after the fixture has let go of its NativeApi.
class Proxy : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::require_secret_service();
    // A fatal failure inside a helper returns only from that helper; this check makes SetUp stop
    // as well.
    ASSERT_FALSE(HasFatalFailure());
    // The unique identifier keeps this test's keyring item apart from others. TearDown rebuilds
    // the item's name from it by adding ".session".
    settings_ = {server_.origin(), "https://app.orvane.com/", testing::unique_identifier(),
                 std::string(config::version)};
    auto created = NativeApi::create(settings_, keyring_);
    ASSERT_TRUE(created) << created.error();
    api_ = *created;
  }
  void TearDown() override {
    testing::clear_item(settings_.identifier + ".session", server_.origin());
  }

  // Folds a result into one string for table checks: a response of any status, errors such as 500
  // included, becomes "status N", and a failed call becomes its message.
  std::string outcome(const ApiRequest& request) {
    const auto response = api_request("main", *api_, request);
    return response ? "status " + std::to_string(response->status) : response.error();
  }

  RawHttpServer server_{answer};
  std::shared_ptr<Keyring> keyring_ = std::make_shared<shell::SecretServiceKeyring>();
  NativeApiSettings settings_;
  std::shared_ptr<NativeApi> api_;
};

// The message must match in full; the name is only printed when a case fails.
struct RefusedCase {
  std::string name;
  ApiRequest request;
  std::string message;
};

TEST_F(Proxy, RefusesRequestsOutsideTheContractBeforeSendingAnything) {
  // One byte more than 11 MiB, as 11 * 1024 * 1024 = 11,534,336.
  const std::string too_big(11'534'337, 'b');
  const std::vector<RefusedCase> cases = {
      {"path not under /api/", {"/apix", "GET", {}, {}}, "Only Orvane API paths are allowed."},
      {"exactly /api", {"/api", "GET", {}, {}}, "Only Orvane API paths are allowed."},
      {"fragment", {"/api/x#y", "GET", {}, {}}, "Only Orvane API paths are allowed."},
      {"backslash", {"/api\\x", "GET", {}, {}}, "Only Orvane API paths are allowed."},
      {"climbs out", {"/api/%2e%2e/admin", "GET", {}, {}}, "Invalid API path."},
      {"lower-case method", {"/api/x", "get", {}, {}}, "Unsupported API method."},
      {"HEAD", {"/api/x", "HEAD", {}, {}}, "Unsupported API method."},
      {"OPTIONS", {"/api/x", "OPTIONS", {}, {}}, "Unsupported API method."},
      {"body one byte over", {"/api/x", "POST", {}, too_big}, "The request is too large."},
      {"Cookie", {"/api/x", "GET", {{"Cookie", "sid=stolen"}}, {}}, "Unsupported API header."},
      {"Origin",
       {"/api/x", "GET", {{"Origin", "https://evil.example"}}, {}},
       "Unsupported API header."},
      {"Authorization",
       {"/api/x", "GET", {{"Accept", "*/*"}, {"Authorization", "Bearer x"}}, {}},
       "Unsupported API header."},
      {"empty name", {"/api/x", "GET", {{"", "x"}}, {}}, "Unsupported API header."},
      {"value that would add a header",
       {"/api/x", "GET", {{"Accept", "a\r\nCookie: sid=x"}}, {}},
       std::string(kConnectMessage)},
      // Several faults: the earlier check decides.
      {"bad path and bad method", {"/nope", "TRACE", {}, {}}, "Only Orvane API paths are allowed."},
      {"bad method and big body", {"/api/x", "TRACE", {}, too_big}, "Unsupported API method."},
      {"big body and bad header",
       {"/api/x", "POST", {{"Cookie", "a=b"}}, too_big},
       "The request is too large."},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.request), c.message) << c.name;
  // The refused cases must leave no trace on the server. The valid request that follows proves
  // that the same connection settings do get through, so the empty log is not just a dead server.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(outcome({"/api/x", "GET", {}, {}}), "status 200");
  // The same valid request is refused when it comes from "settings" instead of "main", and the
  // count of one shows that it was not sent either.
  EXPECT_EQ(api_request("settings", *api_, {"/api/x", "GET", {}, {}}).error(),
            "Unavailable command.");
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(Proxy, SendsTheRequestAsGivenWithTheHostsOwnHeaders) {
  const auto response = api_request("main", *api_,
                                    {"/api/captures?source=desktop&q=a b",
                                     "POST",
                                     {{"Content-Type", "application/json"},
                                      {"X-Orvane-Account", "acc-1"},
                                      {"idempotency-key", "k1"},
                                      {"accept", "application/json"}},
                                     "{\"text\":\"ligar para Ana\"}"});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  // The space in the query goes out as %20, while the separators ?, = and & stay as they are.
  EXPECT_EQ(response->body, "ok:/api/captures?source=desktop&q=a%20b");

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RawRequest& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/api/captures?source=desktop&q=a%20b");
  EXPECT_EQ(sent.body, "{\"text\":\"ligar para Ana\"}");
  // The origin is that of the service address, without a trailing slash, and not the second
  // address in the settings.
  EXPECT_EQ(sent.header("Origin"), "http://127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_EQ(sent.header("User-Agent"), "Orvane-Linux/" + std::string(config::version));
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("X-Orvane-Account"), "acc-1");
  EXPECT_EQ(sent.header("Idempotency-Key"), "k1");
  EXPECT_EQ(sent.header("Accept"), "application/json");
  // The test server never sends an interim 100 Continue, so a client that asked for one would hold
  // back its body waiting for it.
  EXPECT_FALSE(sent.has_header("Expect"));
  EXPECT_FALSE(sent.has_header("Cookie"));

  // A POST without a body sends an empty one.
  ASSERT_TRUE(api_request("main", *api_, {"/api/reviews/start", "POST", {}, {}}));
  EXPECT_EQ(server_.requests().back().method, "POST");
  EXPECT_EQ(server_.requests().back().header("Content-Length"), "0");
  EXPECT_EQ(server_.requests().back().body, "");
  EXPECT_FALSE(server_.requests().back().has_header("Content-Type"));

  // Every method keeps its name; a body without a content type gets none added.
  for (const auto& [method, body] :
       std::vector<std::pair<std::string, std::optional<std::string>>>{{"GET", std::nullopt},
                                                                       {"GET", "raw text"},
                                                                       {"PUT", "raw text"},
                                                                       {"PATCH", "raw text"},
                                                                       {"DELETE", "raw text"},
                                                                       {"DELETE", std::nullopt}}) {
    ASSERT_TRUE(api_request("main", *api_, {"/api/m", method, {}, body}));
    // Copied by value because requests() returns a temporary vector; a reference to its last
    // element would dangle after this statement.
    const RawRequest last = server_.requests().back();
    EXPECT_EQ(last.method, method);
    EXPECT_EQ(last.body, body.value_or(""));
    EXPECT_FALSE(last.has_header("Content-Type")) << method;
  }
}

// Together with the refused body of 11,534,337 bytes, this fixes the limit as inclusive: exactly
// 11 * 1024 * 1024 bytes still pass, and all of them must arrive.
TEST_F(Proxy, AcceptsABodyOfExactly11MiB) {
  const std::string body(11'534'336, 'b');
  ASSERT_EQ(outcome({"/api/import", "POST", {{"Content-Type", "application/json"}}, body}),
            "status 200");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].body.size(), 11'534'336u);
}

TEST_F(Proxy, ReturnsErrorStatusesAndOnlyTheAllowedHeaders) {
  // An HTTP error status is still a response, with its status and body handed on; only a failed
  // exchange yields an error.
  const auto unauthorized = api_request("main", *api_, {"/api/unauthorized", "GET", {}, {}});
  ASSERT_TRUE(unauthorized);
  EXPECT_EQ(unauthorized->status, 401);
  EXPECT_EQ(unauthorized->body, "{\"error\":\"unauthorized\"}");
  const auto broken = api_request("main", *api_, {"/api/broken", "GET", {}, {}});
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 500);
  EXPECT_EQ(broken->body, "boom");

  const auto headers = api_request("main", *api_, {"/api/headers", "GET", {}, {}});
  ASSERT_TRUE(headers) << headers.error();
  // Just four names survive, in lower case. Of the two Retry-After lines, 5 and then 30, the last
  // one wins, and the cookie, Location and Server headers are dropped.
  EXPECT_EQ(headers->headers, (std::map<std::string, std::string>{
                                  {"content-disposition", "attachment; filename=\"x.json\""},
                                  {"content-type", "application/json; charset=utf-8"},
                                  {"retry-after", "30"},
                                  {"x-orvane-account", "acc-1"},
                              }));
  // Compares the serialized text, so the order of the keys counts too: status, headers, body is
  // not alphabetical and would be lost in a sorted JSON object.
  EXPECT_EQ(
      to_json(*headers).dump(),
      R"({"status":200,"headers":{"content-disposition":"attachment; filename=\"x.json\"",)"
      R"("content-type":"application/json; charset=utf-8","retry-after":"30","x-orvane-account":"acc-1"},)"
      R"("body":"{}"})");

  // A value with bytes outside visible ASCII is left out; tabs inside are kept.
  const auto non_ascii = api_request("main", *api_, {"/api/non-ascii-header", "GET", {}, {}});
  ASSERT_TRUE(non_ascii);
  // The tab before the value is trimmed as leading whitespace, while the one between acc and 2
  // stays.
  EXPECT_EQ(non_ascii->headers,
            (std::map<std::string, std::string>{{"x-orvane-account", "acc\t2"}}));
}

TEST_F(Proxy, ReplacesInvalidUtf8InTheBody) {
  const auto response = api_request("main", *api_, {"/api/invalid-utf8", "GET", {}, {}});
  ASSERT_TRUE(response) << response.error();
  // FF and FE each become a replacement character of their own, the valid C3 A9 is untouched, and
  // the cut sequence E2 82 becomes a single replacement.
  EXPECT_EQ(response->body, "ok \xEF\xBF\xBD\xEF\xBF\xBD caf\xC3\xA9 \xEF\xBF\xBD");
}

TEST_F(Proxy, ReportsTransportAndReadFailures) {
  // The status line said 200, but a body shorter than announced counts as a read failure, with a
  // message different from the one for a failed connection.
  EXPECT_EQ(outcome({"/api/truncated", "GET", {}, {}}),
            "Não foi possível ler a resposta do Orvane.");

  const NativeApiSettings closed{"http://127.0.0.1:" + std::to_string(unused_port()) + "/",
                                 "https://app.orvane.com/", settings_.identifier,
                                 std::string(config::version)};
  auto api = NativeApi::create(closed, keyring_);
  // Creating the API succeeds with nobody listening at the address; the failure appears only once
  // a request is made.
  ASSERT_TRUE(api) << api.error();
  const auto response = api_request("main", **api, {"/api/x", "GET", {}, {}});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), kConnectMessage);
}

TEST_F(Proxy, PersistsCookiesOfARedirectThenRefusesIt) {
  EXPECT_EQ(outcome({"/api/redirect", "GET", {}, {}}),
            "A API retornou um redirecionamento inesperado. Entre novamente.");
  ASSERT_EQ(server_.requests().size(), 1u) << "a redirect is never followed";
  // Looks in the keyring directly, not through the API, so the cookie is known to be stored and
  // not merely remembered.
  const auto stored = testing::lookup_item(settings_.identifier + ".session", server_.origin());
  ASSERT_TRUE(stored) << "the session was not written";
  EXPECT_NE(stored->find("sid=after-redirect"), std::string::npos) << *stored;

  // The jar in memory has the cookie too.
  ASSERT_TRUE(api_request("main", *api_, {"/api/next", "GET", {}, {}}));
  // Only the name and value go back to the server; Path and Max-Age are instructions to the
  // client.
  EXPECT_EQ(server_.requests().back().header("Cookie"), "sid=after-redirect");
}

TEST_F(Proxy, RunsExchangesOneAtATime) {
  auto first = std::async(std::launch::async, [&] {
    return api_request("main", *api_, {"/api/slow", "GET", {}, {}});
  });
  // The second call starts once the first one is on the wire, and must wait for all of it.
  while (server_.events().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto second = std::async(std::launch::async, [&] {
    return api_request("main", *api_, {"/api/fast", "GET", {}, {}});
  });

  const auto slow = first.get();
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->body.size(), 200'000u);
  ASSERT_TRUE(second.get());
  // If the calls overlapped, "arrived /api/fast" would appear before "answered /api/slow".
  EXPECT_EQ(server_.events(),
            (std::vector<std::string>{"arrived /api/slow", "answered /api/slow",
                                      "arrived /api/fast", "answered /api/fast"}));
}

// Through the dispatcher and its worker threads, as the page's calls arrive: the exchanges reach
// the service one at a time, in the order they were dispatched, each answered in full first.
TEST_F(Proxy, DispatchedExchangesRunOneAtATimeInDispatchOrder) {
  CommandContext context;
  CommandWorkers workers;
  workers.attach(context);
  context.native_api = [this] { return api_; };
  // This callback just returns an error, as the test dispatches nothing but api_request.
  use_real_command_bodies(context, [] {
    return std::expected<std::filesystem::path, std::string>(
        std::unexpected(std::string("unused")));
  });

  // Guards answers, which the reply callbacks fill from other threads while this one waits.
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::pair<std::string, std::size_t>> answers;  // path, body size
  std::vector<std::string> paths{"/api/slow"}, expected;
  // Nine requests in total: the slow one first, then /api/fast0 to /api/fast7, which could
  // overtake it if order were not kept.
  for (int i = 0; i < 8; ++i) paths.push_back("/api/fast" + std::to_string(i));
  for (const auto& path : paths) {
    Reply reply([&, path](Reply::Outcome outcome) {
      std::lock_guard lock(mutex);
      // A failed outcome is recorded with size 0, so it still counts as an answer and the wait
      // ends; the size check further down then reports it.
      answers.emplace_back(path, outcome ? (*outcome)["body"].get<std::string>().size() : 0);
      answered.notify_all();
    });
    const Invocation invocation{
        "api_request", {{"request", {{"path", path}, {"method", "GET"}}}}, "main"};
    ASSERT_EQ(dispatch_command(invocation, reply, context), Dispatch::handled);
    // Each request must be answered before the next one arrives, which makes 18 events in one
    // fixed sequence.
    expected.push_back("arrived " + path);
    expected.push_back("answered " + path);
  }
  std::unique_lock lock(mutex);
  // The time limit turns a lost reply into a failed size check instead of a hang. The lock is held
  // again after the wait, so the answers can be read below.
  answered.wait_for(lock, std::chrono::seconds(30), [&] { return answers.size() == paths.size(); });
  ASSERT_EQ(answers.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(answers[i].first, paths[i]);
    EXPECT_GT(answers[i].second, 0u) << paths[i];
  }
  // The slow answer comes first and complete, despite its delay.
  EXPECT_EQ(answers[0].second, 200'000u);
  EXPECT_EQ(server_.events(), expected);
}

}  // namespace
}  // namespace orvane::host

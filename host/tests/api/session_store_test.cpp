/*
 * Runs NativeApi against a real Secret Service keyring and loopback servers to check how cookies
 * survive a restart. A request to a ".../set?" target makes the server send a cookie, the API
 * writes its jar to the keyring item, and a later NativeApi for the same origin loads it again.
 * The tests look from both ends: the raw item through the keyring helpers, and the Cookie header
 * the server received. An item is addressed by service name and origin, so a fresh identifier per
 * test keeps runs apart.
 */
#include "api/native_api.h"
#include "config/app_config.h"
#include "shell/secret_service.h"

#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "keyring_support.h"
#include "raw_http_server.h"

namespace orvane::host {
namespace {

using testing::RawHttpServer;
using testing::RawRequest;

// Answers ".../set?<Set-Cookie value>" with that cookie; everything else without cookies.
std::string answer(const RawRequest& request) {
  static constexpr std::string_view kSet = "/set?";
  if (const auto at = request.target.find(kSet); at != std::string::npos) {
    std::string cookie = request.target.substr(at + kSet.size());
    // Spaces cannot stand in a request target, so the tests send them as %20; other escapes are
    // left as they are. Each replacement shortens the text, so the loop ends.
    for (std::size_t at; (at = cookie.find("%20")) != std::string::npos;)
      cookie.replace(at, 3, " ");
    return RawHttpServer::response(200, "", {"Set-Cookie: " + cookie});
  }
  return RawHttpServer::response(200, "");
}

// The two servers listen on different ports and so have different origins, which gives each its
// own keyring item under one service name.
class SessionStore : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::require_secret_service();
    // A fatal failure inside the helper returns from the helper alone, so it has to be checked
    // here to stop the setup.
    ASSERT_FALSE(HasFatalFailure());
    identifier_ = testing::unique_identifier();
  }
  void TearDown() override {
    // Keyring items outlive the process, so both possible items are removed after the test.
    testing::clear_item(service(), server_.origin());
    testing::clear_item(service(), other_.origin());
  }

  std::string service() const { return identifier_ + ".session"; }
  NativeApiSettings settings(const RawHttpServer& server) const {
    return {server.origin(), "https://app.orvane.com/", identifier_, std::string(config::version)};
  }
  // ASSERT macros cannot be used in a function that returns a value, so a failed start is recorded
  // and yields null, which the callers check.
  std::shared_ptr<NativeApi> start(const RawHttpServer& server) {
    auto api = NativeApi::create(settings(server), keyring_);
    EXPECT_TRUE(api) << api.error();
    return api ? *api : nullptr;
  }
  // The Cookie header the service receives on a plain request.
  std::string cookies_sent(NativeApi& api, const RawHttpServer& server) {
    const auto response = api.request({"/api/whoami", "GET", {}, {}});
    EXPECT_TRUE(response) << response.error();
    // Reads the latest recorded request; an empty result means no Cookie header or an empty one.
    return server.requests().back().header("Cookie");
  }
  std::optional<std::string> stored() const {
    return testing::lookup_item(service(), server_.origin());
  }

  std::string identifier_;
  std::shared_ptr<Keyring> keyring_ = std::make_shared<shell::SecretServiceKeyring>();
  RawHttpServer server_{answer};
  RawHttpServer other_{answer};
};

TEST_F(SessionStore, FirstStartIsSignedOutAndWritesNothingUntilACookieArrives) {
  auto api = start(server_);
  ASSERT_TRUE(api);
  EXPECT_EQ(cookies_sent(*api, server_), "");
  // An absent item differs from an item holding "[]\n", which is what the session cookie below
  // leaves behind.
  EXPECT_FALSE(stored()) << "no item before any cookie";

  // A session cookie causes a write, but is not in it; it still works until the program ends.
  ASSERT_TRUE(api->request({"/api/set?tmp=1;%20Path=/", "POST", {}, {}}));
  EXPECT_EQ(stored(), "[]\n");
  EXPECT_EQ(cookies_sent(*api, server_), "tmp=1");
}

TEST_F(SessionStore, KeepsPersistentCookiesAcrossRestarts) {
  auto api = start(server_);
  ASSERT_TRUE(api);
  ASSERT_TRUE(
      api->request({"/api/set?sid=abc;%20Path=/;%20Max-Age=3600;%20HttpOnly", "POST", {}, {}}));
  // No Path is sent here, so the cookie gets the directory of the request, /api/auth, and its
  // record says false for a given path.
  ASSERT_TRUE(api->request({"/api/auth/set?pref=dark;%20Max-Age=3600", "POST", {}, {}}));

  const auto item = stored();
  ASSERT_TRUE(item);
  ASSERT_TRUE(item->ends_with("]\n")) << *item;
  const auto records = nlohmann::json::parse(*item);
  ASSERT_EQ(records.size(), 2u) << *item;
  // The loop tells the records apart by name, so their order in the item does not matter.
  for (const auto& record : records) {
    EXPECT_EQ(record["domain"], nlohmann::json({{"HostOnly", "127.0.0.1"}}));
    const std::string raw = record["raw_cookie"];
    if (raw.starts_with("sid=abc")) {
      EXPECT_EQ(record["path"], nlohmann::json::array({"/", true}));
      EXPECT_NE(raw.find("HttpOnly"), std::string::npos);
    } else {
      EXPECT_TRUE(raw.starts_with("pref=dark")) << raw;
      EXPECT_EQ(record["path"], nlohmann::json::array({"/api/auth", false}));
    }
    const std::string expires = record["expires"]["AtUtc"];
    // "2027-08-07T08:04:19Z" has 20 characters, so this checks for whole seconds in UTC.
    EXPECT_EQ(expires.size(), 20u) << expires;
  }

  // The first instance is released before the second starts, so the cookies seen next must have
  // come from the keyring.
  api.reset();
  auto restarted = start(server_);
  ASSERT_TRUE(restarted);
  EXPECT_EQ(cookies_sent(*restarted, server_), "sid=abc");
  ASSERT_TRUE(restarted->request({"/api/auth/me", "GET", {}, {}}));
  // Both cookies match this target, and the one with the longer path goes first. The request to
  // /api/whoami above lies outside /api/auth and got just "sid".
  EXPECT_EQ(server_.requests().back().header("Cookie"), "pref=dark; sid=abc");

  // Signing out: the service expires every cookie, the item keeps an empty array.
  ASSERT_TRUE(restarted->request({"/api/set?sid=;%20Path=/;%20Max-Age=0", "POST", {}, {}}));
  // A cookie is replaced only by one with the same name, domain and path, so the removal has to
  // come from under /api/auth again.
  ASSERT_TRUE(restarted->request({"/api/auth/set?pref=;%20Max-Age=0", "POST", {}, {}}));
  EXPECT_EQ(stored(), "[]\n");
  EXPECT_EQ(cookies_sent(*restarted, server_), "");
}

TEST_F(SessionStore, DropsCookiesThatExpiredWhileTheProgramWasClosed) {
  const std::string host = "127.0.0.1";
  testing::store_item(service(), server_.origin(), R"([
  {"raw_cookie": "old=1", "path": ["/", true], "domain": {"HostOnly": "127.0.0.1"},
   "expires": {"AtUtc": "2001-01-01T00:00:00Z"}},
  {"raw_cookie": "sid=kept; HttpOnly", "path": ["/", true], "domain": {"HostOnly": "127.0.0.1"},
   "expires": {"AtUtc": "2099-01-01T00:00:00Z"}}
]
)");
  auto api = start(server_);
  ASSERT_TRUE(api);
  EXPECT_EQ(cookies_sent(*api, server_), "sid=kept");
}

TEST_F(SessionStore, RefusesToStartWithUnreadableData) {
  for (const std::string data : {"not json\n", "{}\n", "[{\"raw_cookie\": \"a=1\"}]\n", "[1]\n"}) {
    testing::store_item(service(), server_.origin(), data);
    // Calls create directly because start() would count the expected refusal as a test failure.
    const auto api = NativeApi::create(settings(server_), keyring_);
    ASSERT_FALSE(api) << data;
    EXPECT_EQ(api.error(), "The saved Orvane session could not be read.") << data;
  }
}

TEST_F(SessionStore, LeavesAnotherOriginsItemAlone) {
  const std::string other_data =
      R"([{"raw_cookie": "sid=other", "path": ["/", true], "domain": {"HostOnly": "127.0.0.1"},)"
      R"( "expires": {"AtUtc": "2099-01-01T00:00:00Z"}}])"
      "\n";
  testing::store_item(service(), other_.origin(), other_data);

  auto api = start(server_);
  ASSERT_TRUE(api);
  EXPECT_EQ(cookies_sent(*api, server_), "") << "the other origin's session must not be loaded";
  ASSERT_TRUE(api->request({"/api/set?sid=mine;%20Path=/;%20Max-Age=600", "POST", {}, {}}));
  EXPECT_EQ(testing::lookup_item(service(), other_.origin()), other_data);
  ASSERT_TRUE(stored());
  EXPECT_NE(stored()->find("sid=mine"), std::string::npos);
}

TEST_F(SessionStore, SaveCredentialsReplacesTheItemsData) {
  const std::string account = server_.origin();
  ASSERT_TRUE(keyring_->save_credentials(service(), account, "[]\n"));
  // The added space makes this text differ from the first, so the lookup shows which write
  // remained.
  ASSERT_TRUE(keyring_->save_credentials(service(), account, "[ ]\n"));
  EXPECT_EQ(testing::lookup_item(service(), account), "[ ]\n");
  const auto loaded = keyring_->load_credentials(service(), account);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, "[ ]\n");
  const auto missing = keyring_->load_credentials(service(), "http://127.0.0.1:1/");
  // A missing item is a successful load with no value, not an error; a first start depends on that
  // difference.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

}  // namespace
}  // namespace orvane::host

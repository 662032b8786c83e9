/*
 * Checks what is refused, and with which message, when a NativeApi is created and when the page's
 * JSON is read as an API request. The tests look at the result both as a condition and through its
 * error text.
 */
#include "api/native_api.h"

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "shell/secret_service.h"

namespace orvane::host {
namespace {

TEST(ProxyConstruction, RefusesOriginsOutsideTheAllowedSet) {
  // Two refusals are told apart: a well-formed foreign origin is not allowed, while a loopback URL
  // with a path and a text that is no URL are both invalid.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://evil.example/", "Only the Orvane origin or a development loopback is allowed."},
      {"http://127.0.0.1:4870/api/", "Invalid desktop API origin."},
      {"::", "Invalid desktop API origin."},
  };
  for (const auto& [origin, message] : cases) {
    const auto api = NativeApi::create(
        {origin, "https://app.orvane.com/", "org.orvane.test", std::string(config::version)},
        std::make_shared<shell::SecretServiceKeyring>());
    ASSERT_FALSE(api) << origin;
    EXPECT_EQ(api.error(), message);
  }
}

TEST(ApiRequestRecord, ReadsThePagesRecord) {
  const auto parsed = parse_api_request(nlohmann::ordered_json::parse(
      R"({"path":"/api/x","method":"POST","headers":{"X-Orvane-Account":"a","Accept":"b"},"body":"{}"})"));
  ASSERT_TRUE(parsed);
  // Compared as a list, so the order in the JSON must survive; a plain json object would sort
  // Accept first.
  EXPECT_EQ(parsed->headers, (std::vector<std::pair<std::string, std::string>>{
                                 {"X-Orvane-Account", "a"}, {"Accept", "b"}}));
  EXPECT_EQ(parsed->body, "{}");
  const auto minimal = parse_api_request(
      nlohmann::ordered_json::parse(R"({"path":"/api/x","method":"GET","body":null})"));
  ASSERT_TRUE(minimal);
  EXPECT_TRUE(minimal->headers.empty());
  // A null body counts as no body, unlike the object in the list below, which is refused.
  EXPECT_FALSE(minimal->body);
  EXPECT_EQ(parse_api_request(nlohmann::ordered_json::parse(R"({"method":"GET"})")).error(),
            "The API request has no \"path\".");
  for (const char* bad :
       {R"({"method":"GET"})", R"({"path":"/api/x"})", R"({"path":1,"method":"GET"})",
        R"({"path":"/api/x","method":"GET","headers":{"a":1}})",
        R"({"path":"/api/x","method":"GET","body":{}})", R"([])"})
    EXPECT_FALSE(parse_api_request(nlohmann::ordered_json::parse(bad))) << bad;
}

}  // namespace
}  // namespace orvane::host

#include "api/native_api.h"
#include "config/app_config.h"
#include "shell/secret_service.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace orvane::host {
namespace {

// With no Secret Service to talk to, start-up stops and saving fails, each with its message.
// Nothing else in this program uses the session bus, so pointing it nowhere is harmless.
TEST(KeyringUnavailable, ReadAndWriteFailuresAreReported) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus", 1);

  auto keyring = std::make_shared<shell::SecretServiceKeyring>();
  const auto api = NativeApi::create({"http://127.0.0.1:4870/", "https://app.orvane.com/",
                                      "org.orvane.test", std::string(config::version)},
                                     keyring);
  ASSERT_FALSE(api);
  EXPECT_EQ(api.error(), "Could not read the Orvane session from the system keyring.");

  const auto saved =
      keyring->save_credentials("org.orvane.test.session", "http://127.0.0.1:4870/", "[]\n");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not save the Orvane session in the system keyring.");
}

}  // namespace
}  // namespace orvane::host

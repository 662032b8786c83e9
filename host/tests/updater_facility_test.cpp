// The updater facility as the page drives it: check → rid and metadata, then
// download_and_install with progress events on the page's channel, answered from worker threads
// while the main loop delivers the events.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "api/minisign_support.h"
#include "api/raw_http_server.h"
#include "shell/facilities.h"

namespace orvane::host::shell {
namespace {

using json = nlohmann::ordered_json;
using host::testing::RawHttpServer;
using host::testing::TestKey;
using host::testing::to_base64;

// One event as the updater emitted it. The sink receives string views, so target and name are
// copied into strings that stay valid after the callback returns.
struct Emitted {
  std::string target, event;
  json payload;
};

class UpdaterFacility : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's
    // directories. Clearing the path first covers leftovers from an earlier process that had the
    // same id.
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane-updater-facility-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "bin");
    // Known starting content: the install test later expects the package bytes in this same file.
    std::ofstream(dir_ / "bin" / "orvane") << "old";
    UpdaterSettings s;
    // The origin is joined without a separator, so it has to end in a slash for the request to
    // reach the handler as /stable.json.
    s.endpoint = server_.origin() + "stable.json";
    s.pubkey = to_base64(key_.public_file());
    s.current_version = "0.1.10";
    s.cache_dir = dir_ / "cache";
    s.program = dir_ / "bin" / "orvane";
    s.transport = UpdateTransport::allow_loopback_http;
    // The sink appends without a lock, so it relies on events being delivered by the main loop,
    // which call() turns on the test's own thread.
    router_.add(std::make_unique<Updater>(
        std::move(s), [this](std::string_view target, std::string_view event, const json& p) {
          emitted_.push_back({std::string(target), std::string(event), p});
        }));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Routes a call and runs the main loop until it is answered.
  Reply::Outcome call(const std::string& name, json args) {
    // Shared with the reply callback, so an answer that arrives after call() has given up still
    // finds a promise to set.
    auto promise = std::make_shared<std::promise<Reply::Outcome>>();
    auto answer = promise->get_future();
    // The last field names the calling window; the install test expects its events to be addressed
    // to this same "main".
    EXPECT_TRUE(router_.route({name, std::move(args), "main"}, Reply([promise](Reply::Outcome o) {
                                promise->set_value(std::move(o));
                              })));
    // Up to 2000 waits of 5 ms, so about 10 seconds before giving up. Between waits the main loop
    // is drained without blocking, which lets events through while a worker prepares the answer.
    for (int i = 0;
         i < 2000 && answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready;
         ++i)
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    // A late answer becomes an error here, because get() on an unset future would block the test
    // forever.
    if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return std::unexpected(std::string("no answer"));
    // Events may still be queued when the answer arrives; draining once more puts them in emitted_
    // before the test looks at it.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return answer.get();
  }

  // Declared before the server, whose handler reads the package and the key: members are destroyed
  // in reverse order, so both outlive it.
  const std::string package_ = std::string(100000, 'p');
  TestKey key_ = TestKey::generate();
  // Serves the manifest and the package, and 404 for other paths. The manifest is built per
  // request, when the server's origin is known, and its signature is made over the same bytes that
  // /pkg returns.
  RawHttpServer server_{[this](const host::testing::RawRequest& request) {
    if (request.target == "/stable.json")
      return RawHttpServer::response(
          200, json{{"version", "0.1.11"},
                    {"notes", "Line one\nLine two"},
                    {"pub_date", "2026-12-01T10:00:00Z"},
                    {"platforms",
                     {{std::string(current_platform_key()),
                       {{"url", server_.origin() + "pkg"},
                        {"signature", to_base64(key_.sign(package_, "version:0.1.11"))}}}}}}
                   .dump());
    if (request.target == "/pkg") return RawHttpServer::response(200, package_);
    return RawHttpServer::response(404, "", {}, "Not Found");
  }};
  std::filesystem::path dir_;
  FacilityRouter router_;
  std::vector<Emitted> emitted_;
};

TEST_F(UpdaterFacility, CheckThenDownloadAndInstallWithProgress) {
  auto found = call("plugin:updater|check", {{"timeout", 15000}});
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->is_object()) << found->dump();
  EXPECT_EQ((*found)["version"], "0.1.11");
  EXPECT_EQ((*found)["currentVersion"], "0.1.10");
  EXPECT_EQ((*found)["body"], "Line one\nLine two");
  EXPECT_EQ((*found)["date"], "2026-12-01T10:00:00Z");
  ASSERT_TRUE((*found)["rid"].is_number_integer());

  const std::string channel = "orvane:update-progress:1:1";
  auto done = call("plugin:updater|download_and_install",
                   {{"rid", (*found)["rid"]}, {"onEvent", channel}, {"timeout", 120000}});
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(done->is_null());

  // The smallest valid sequence is Started, one Progress and Finished.
  ASSERT_GE(emitted_.size(), 3u);
  for (const auto& e : emitted_) {
    EXPECT_EQ(e.target, "main");
    EXPECT_EQ(e.event, channel);
  }
  EXPECT_EQ(emitted_.front().payload,
            json({{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}));
  EXPECT_EQ(emitted_.back().payload, json({{"event", "Finished"}}));
  std::uint64_t received = 0;
  // Skips the first and last events, checked above. How the body is split into chunks is left
  // open; only the sum has to reach 100000.
  for (std::size_t i = 1; i + 1 < emitted_.size(); ++i) {
    ASSERT_EQ(emitted_[i].payload["event"], "Progress");
    received += emitted_[i].payload["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, package_.size());

  std::ifstream in(dir_ / "bin" / "orvane");
  std::stringstream installed;
  installed << in.rdbuf();
  EXPECT_EQ(installed.str(), package_);
}

// The rid comes from a successful check, so the refusal is due to the skipped download and not to
// an unknown update.
TEST_F(UpdaterFacility, InstallBeforeDownloadIsRefused) {
  auto found = call("plugin:updater|check", json::object());
  ASSERT_TRUE(found && found->is_object());
  auto refused = call("plugin:updater|install", {{"rid", (*found)["rid"]}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not been downloaded"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace orvane::host::shell

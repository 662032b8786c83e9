// The updater against a loopback release server: check, download with progress, verify, install.
// Plain http is allowed here only through the loopback transport the program never uses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "api/program_install.h"
#include "api/updater.h"
#include "minisign_support.h"
#include "raw_http_server.h"

namespace orvane::host {
namespace {

using testing::RawHttpServer;
using testing::TestKey;
using testing::to_base64;

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string, so a
// missing program fails the content comparison instead of throwing.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own program file, signing key and server. `serve` and `offer` fill the answer
// map, `settings` points a client at the server, and the client then works against real files
// under `dir_`. The server is declared after the mutex and map its handler uses, so both are built
// before it and destroyed after it.
class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run in parallel apart. Clearing the folder first
    // removes what an earlier run with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane-updater-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "bin");
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the mode changes.
    std::ofstream(program(), std::ios::binary) << old_program_;
    ::chmod(program().c_str(), 0755);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path program() const { return dir_ / "bin" / "orvane"; }

  // Takes the lock because the handler reads the map under the same mutex. A second call for a
  // target replaces the first answer, which lets a test call `offer` and then override just the
  // package response.
  void serve(const std::string& target, std::string response) {
    std::lock_guard lock(mutex_);
    answers_[target] = std::move(response);
  }
  // A manifest offering `version` whose package is signed with `trusted_comment`.
  void offer(const std::string& version, const std::string& package,
             const std::string& trusted_comment, const std::string& served_package) {
    // The signature covers `package`, while the server hands out `served_package`. Passing two
    // different strings therefore simulates a package changed after signing.
    const std::string signature = to_base64(key_.sign(package, trusted_comment));
    serve("/updates/stable.json",
          RawHttpServer::response(
              200, R"({"version":")" + version + R"(","notes":"Faster capture","platforms":{")" +
                       std::string(current_platform_key()) + R"(":{"url":")" + server_.origin() +
                       "pkg/" + version + R"(","signature":")" + signature + R"("}}})"));
    serve("/pkg/" + version, RawHttpServer::response(200, served_package));
  }

  // Version 0.1.10 is the installed one that all offers are compared with. The struct is returned
  // by value, so a test can adjust a field, such as the size limit, before building its client.
  UpdaterSettings settings(UpdateTransport transport = UpdateTransport::allow_loopback_http) {
    UpdaterSettings s;
    s.endpoint = server_.origin() + "updates/stable.json";
    s.pubkey = to_base64(key_.public_file());
    s.current_version = "0.1.10";
    s.cache_dir = dir_ / "cache";
    s.program = program();
    s.transport = transport;
    return s;
  }

  TestKey key_ = TestKey::generate();
  const std::string old_program_ = "#!/bin/sh\necho 0.1.10\n";
  std::filesystem::path dir_;
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
  // Targets without an answer get a 404, so a test has to arrange every URL it expects to succeed.
  RawHttpServer server_{[this](const testing::RawRequest& request) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(request.target);
    return it != answers_.end() ? it->second : RawHttpServer::response(404, "", {}, "Not Found");
  }};
};

TEST_F(Updater, ChecksDownloadsWithProgressAndInstalls) {
  // The events are expected to be one start, at least one progress and one finish, hence the
  // minimum of three below.
  const std::string package(200000, 'n');
  offer("0.1.11", package, "timestamp:1 file:orvane version:0.1.11", package);
  UpdateClient client(settings());

  auto offered = client.check();
  ASSERT_TRUE(offered) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version_text, "0.1.11");
  EXPECT_EQ((*offered)->notes, "Faster capture");

  std::vector<DownloadEvent> events;
  auto file = client.download(**offered, [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(file->string().starts_with((dir_ / "cache").string()));
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::started);
  EXPECT_EQ(events.front().content_length, package.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::finished);
  std::uint64_t received = 0;
  // Skips the first and last events, which are checked above. Writing `i + 1 < size` avoids
  // subtracting from an unsigned size. The chunk lengths are increments, not running totals, so
  // they must add up to 200000.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, DownloadEvent::Kind::progress);
    received += events[i].chunk_length;
  }
  EXPECT_EQ(received, package.size());

  auto installed = client.install(**offered, *file);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read(program()), package);
  EXPECT_EQ(::access(program().c_str(), X_OK), 0);
  EXPECT_FALSE(std::filesystem::exists(*file)) << "the cache keeps an installed package";
  // The previous program stays until the new one has started once.
  EXPECT_EQ(read(previous_program(program())), old_program_);
  // Removing the previous program is a separate step from installing. The check before this call
  // proves that install alone keeps it, and the one after proves that this call deletes it.
  finish_program_install(program());
  EXPECT_FALSE(std::filesystem::exists(previous_program(program())));
  // Nothing but the program is left in its folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "bin"), {}), 1);
}

TEST_F(Updater, UnknownLengthStartsWithoutTotal) {
  const std::string package = "new program";
  offer("0.1.11", package, "version:0.1.11", package);
  // Replaces the answer from `offer` with one that has no Content-Length, so the end of the body
  // is marked only by the connection closing. The start event must then carry an empty length, not
  // zero.
  serve("/pkg/0.1.11", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + package);
  UpdateClient client(settings());
  auto offered = client.check();
  ASSERT_TRUE(offered && offered->has_value());
  std::vector<DownloadEvent> events;
  auto file = client.download(**offered, [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(file) << file.error();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::started);
  EXPECT_FALSE(events.front().content_length.has_value());
}

TEST_F(Updater, NothingNewerIsNoUpdate) {
  // Covers an equal version, a lower patch number that would sort higher as text (9 against 10), a
  // pre-release, which ranks below its release, and a lower minor number. All are successful
  // checks holding an empty optional, which is distinct from an error.
  for (const char* version : {"0.1.10", "0.1.9", "0.1.10-rc.1", "0.0.99"}) {
    offer(version, "p", std::string("version:") + version, "p");
    auto offered = UpdateClient(settings()).check();
    ASSERT_TRUE(offered) << version << ": " << offered.error();
    EXPECT_FALSE(offered->has_value()) << version;
  }
}

TEST_F(Updater, AttacksEndInAnErrorWithTheProgramUnchanged) {
  const std::string package = "the real 0.1.11";
  // `what` labels a failure, `arrange` sets up the server's answers, and `error_part` is text the
  // error must contain, so a case can't pass by failing for an unrelated reason.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* error_part;
  };
  const Case cases[] = {
      {"tampered package", [&] { offer("0.1.11", package, "version:0.1.11", "evil 0.1.11"); },
       "does not verify"},
      {"unsigned package",
       [&] {
         // Written by hand because `offer` always adds a signature. No package is served, so a
         // client that went on to download would get a 404 and the wrong error text.
         serve("/updates/stable.json",
               RawHttpServer::response(200, R"({"version":"0.1.11","platforms":{")" +
                                                std::string(current_platform_key()) +
                                                R"(":{"url":")" + server_.origin() +
                                                R"(pkg/0.1.11"}}})"));
       },
       "no \"signature\""},
      {"signed for another version", [&] { offer("0.1.11", package, "version:0.1.12", package); },
       "for version 0.1.12, not 0.1.11"},
      {"signature without a version", [&] { offer("0.1.11", package, "file:orvane", package); },
       "does not state its version"},
      {"signed by another key",
       [&] {
         // The signature is well formed and matches the package and version. Only the key differs
         // from the one whose public half is in the settings.
         const TestKey other = TestKey::generate();
         serve("/updates/stable.json",
               RawHttpServer::response(
                   200, R"({"version":"0.1.11","platforms":{")" +
                            std::string(current_platform_key()) + R"(":{"url":")" +
                            server_.origin() + R"(pkg/0.1.11","signature":")" +
                            to_base64(other.sign(package, "version:0.1.11")) + R"("}}})"));
         serve("/pkg/0.1.11", RawHttpServer::response(200, package));
       },
       "another key"},
      {"package over the size limit",
       [&] { offer("0.1.11", std::string(5000, 'x'), "version:0.1.11", std::string(5000, 'x')); },
       "larger than 4096 bytes"},
      {"manifest missing", [&] { serve("/updates/stable.json", RawHttpServer::response(404, "")); },
       "Could not fetch the update manifest"},
  };
  for (const auto& c : cases) {
    {
      // Drops the previous case's answers so they can't satisfy this one. The inner scope releases
      // the mutex before `arrange`, which locks it again through `serve`; holding it here would
      // deadlock, as `std::mutex` is not recursive.
      std::lock_guard lock(mutex_);
      answers_.clear();
    }
    c.arrange();
    auto s = settings();
    // Small enough that the 5000-byte package exceeds it, while the 15-byte package of the other
    // cases fits.
    s.max_package_bytes = 4096;
    UpdateClient client(s);
    // Holds the error of whichever stage refuses first: check, download or install. If all three
    // succeed it stays empty, and the search for `error_part` below fails the case.
    std::string error;
    auto offered = client.check();
    if (!offered) {
      error = offered.error();
    } else {
      // An empty offer would mean "no update" rather than a refusal, and dereferencing it below
      // would be undefined.
      ASSERT_TRUE(offered->has_value()) << c.what;
      auto file = client.download(**offered, {});
      if (!file)
        error = file.error();
      else if (auto installed = client.install(**offered, *file); !installed)
        error = installed.error();
    }
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": \"" << error << '"';
    EXPECT_EQ(read(program()), old_program_) << c.what;
    EXPECT_FALSE(std::filesystem::exists(previous_program(program()))) << c.what;
    // A refused download leaves nothing in the cache.
    if (std::filesystem::exists(dir_ / "cache")) {
      EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cache")) << c.what;
    }
  }
}

TEST_F(Updater, HttpManifestIsRefusedOutsideTheLoopbackTransport) {
  // The offer is valid and newer, so the transport setting is the only reason left to refuse it.
  offer("0.1.11", "p", "version:0.1.11", "p");
  auto offered = UpdateClient(settings(UpdateTransport::https_only)).check();
  ASSERT_FALSE(offered);
  EXPECT_NE(offered.error().find("not https"), std::string::npos) << offered.error();
  // The refusal has to come before any connection, so the server must have seen no request at all.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Updater, OlderVersionIsRefusedEvenWhenAskedToInstallIt) {
  // A manifest for an older version never reaches download through check(); a forged one
  // handed straight to download is refused by the rollback rule too.
  const std::string package = "old 0.1.9";
  offer("0.1.9", package, "version:0.1.9", package);
  // Everything but the age is in order: the URL is served and the signature matches both package
  // and version. The refusal can then come only from comparing 0.1.9 with the installed 0.1.10.
  UpdateManifest forged;
  forged.version = *SemVer::parse("0.1.9");
  forged.version_text = "0.1.9";
  forged.url = server_.origin() + "pkg/0.1.9";
  forged.signature = to_base64(key_.sign(package, "version:0.1.9"));
  auto file = UpdateClient(settings()).download(forged, {});
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find("not newer"), std::string::npos) << file.error();
  EXPECT_EQ(read(program()), old_program_);
}

TEST_F(Updater, TamperedCacheIsCaughtAtInstall) {
  const std::string package = "the real 0.1.11";
  offer("0.1.11", package, "version:0.1.11", package);
  UpdateClient client(settings());
  auto offered = client.check();
  ASSERT_TRUE(offered && offered->has_value());
  auto file = client.download(**offered, {});
  ASSERT_TRUE(file) << file.error();
  // Append mode keeps the downloaded bytes and adds eight more. The temporary stream closes here,
  // so install sees the longer file. This proves that install checks the file again instead of
  // relying on the result of the download.
  std::ofstream(*file, std::ios::binary | std::ios::app) << "appended";
  auto installed = client.install(**offered, *file);
  ASSERT_FALSE(installed);
  EXPECT_EQ(read(program()), old_program_);
}

}  // namespace
}  // namespace orvane::host

// The built client served at "/", clean shutdown, and durability across kill -9.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "db_peek.h"
#include "service_process.h"

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // service starts.
  std::ofstream(file) << text;
}

// GoogleTest builds a new fixture for each test, so each has its own folder and process. Members
// are initialised in declaration order: the files must exist before the service starts, and the
// service must be constructed before the session that takes it.
class StaticTest : public ::testing::Test {
 protected:
  static fs::path make_web() {
    fs::path root = make_temp_dir("orvane-web");
    write_file(root / "web" / "index.html", "<!doctype html><title>Orvane</title>");
    write_file(root / "web" / "assets" / "index-4f2a9c.js", "console.log(1)");
    write_file(root / "web" / "mac-256.png", "PNG");
    // Lies beside the served folder, so only a path that climbs out of "web" can reach it.
    write_file(root / "secret.txt", "do not serve");
    return root;
  }
  fs::path root = make_web();
  ServiceProcess service{{.web_dir = root / "web"}};
  Session session{service};
  ~StaticTest() override { fs::remove_all(root); }
};

TEST_F(StaticTest, ServesFilesAndFallsBackToIndexForClientRoutes) {
  Reply index = session.get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.text.find("<title>Orvane</title>"), std::string::npos);
  EXPECT_NE(index.header("Content-Type").find("text/html"), std::string::npos);
  // The page keeps its name when its content changes, so browsers must check it again each time;
  // the asset below may be cached as immutable.
  EXPECT_EQ(index.header("Cache-Control"), "no-cache");

  Reply asset = session.get("/assets/index-4f2a9c.js");
  EXPECT_EQ(asset.status, 200);
  EXPECT_EQ(asset.text, "console.log(1)");
  EXPECT_NE(asset.header("Content-Type").find("javascript"), std::string::npos);
  EXPECT_NE(asset.header("Cache-Control").find("immutable"), std::string::npos);

  // None of these names a file, so each must get the page with status 200, with or without a
  // query.
  for (std::string route : {"/inbox", "/people/7", "/i/01ABC", "/connect/claude?x=1"}) {
    Reply r = session.get(route);
    EXPECT_EQ(r.status, 200) << route;
    EXPECT_NE(r.text.find("<title>Orvane</title>"), std::string::npos) << route;
  }
  EXPECT_EQ(session.get("/mac-256.png").header("Content-Type"), "image/png");
  // A missing asset must not fall back to the page, or a browser would receive HTML where it
  // expects a script.
  EXPECT_EQ(session.get("/assets/missing-123.js").status, 404);

  // API paths never fall back to the page.
  Reply api = session.get("/api/unknown");
  EXPECT_EQ(api.status, 404);
  EXPECT_NE(api.header("Content-Type").find("application/json"), std::string::npos);
}

TEST_F(StaticTest, NoFileOutsideTheWebFolderIsServed) {
  // %2e is "." and %2f is "/", so the climb is tried both plain and encoded.
  for (std::string path : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
                           "/..%2fsecret.txt"}) {
    Reply r = session.get(path);
    // The status is left open, since answering with the page is acceptable too; only the secret's
    // text must not appear.
    EXPECT_EQ(r.text.find("do not serve"), std::string::npos) << path;
  }
}

TEST(Lifecycle, SigtermStopsCleanlyAndDataRemains) {
  auto service = std::make_unique<ServiceProcess>();
  Session session(*service);
  session.sign_in("stop@example.com");
  json item = session.create({{"type", "action"}, {"title", "Persistir"}});
  // Without this the folder would go away with the first process, and the second would have
  // nothing to read.
  fs::path data = service->release_data_dir();
  service->stop();
  // True only when the process ended by itself; death by the signal would fail here.
  EXPECT_TRUE(WIFEXITED(service->exit_status()));
  EXPECT_EQ(WEXITSTATUS(service->exit_status()), 0);
  service.reset();

  ServiceProcess again(data, {});
  Session back(again);
  back.sign_in("stop@example.com");
  EXPECT_EQ(back.read(item["id"])["title"], "Persistir");
  fs::remove_all(data);
}

// Enough writers at once that their changes share commits; among them creates refused
// half-way (the item row is written before its person link fails), which must leave no
// trace while the changes committed beside them stay.
TEST(Lifecycle, KillNineLosesNoAnsweredWrite) {
  auto service = std::make_unique<ServiceProcess>();
  Session session(*service);
  json account = session.sign_in("crash@example.com");

  std::mutex mutex;
  // Holds only ids whose 200 arrived. A write cut off before its answer may or may not be on disk,
  // so the test claims nothing about it.
  std::vector<std::string> acknowledged;
  std::atomic<int> refused{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 16; ++w)
    writers.emplace_back([&, w] {
      // Each thread works on its own copy, sharing the sign-in but not the object.
      Session writer = session;
      for (int i = 0; !stop; ++i) {
        const std::string title = "w" + std::to_string(w) + "-" + std::to_string(i);
        // Rounds 3, 7, 11 and so on name a person that does not exist and must get 400.
        if (i % 4 == 3) {
          Reply r = writer.post("/api/items", {{"type", "capture"},
                                               {"title", "recusado " + title},
                                               {"people", json::array({{{"id", "ninguem"}}})}});
          if (r.status != 400) return;  // the process is gone
          ++refused;
          continue;
        }
        Reply r = writer.post("/api/items", {{"type", "capture"}, {"title", title}});
        if (r.status != 200) return;
        std::lock_guard lock(mutex);
        acknowledged.push_back(r.body["item"]["id"]);
      }
    });
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mutex);
    if (acknowledged.size() >= 300) break;
  }
  // The writers are still posting when the kill lands; setting stop first would let them finish
  // their requests and weaken the test.
  service->kill_hard();
  stop = true;
  for (auto& t : writers) t.join();
  fs::path data = service->release_data_dir();
  service.reset();
  // Without any refusal the count of "recusado" rows at the end would prove nothing.
  EXPECT_GT(refused, 0);

  ServiceProcess again(data, {});
  Session back(again);
  // Copied rather than signing in again, so the 200 from /api/me shows that the session was stored
  // on disk.
  back.cookie = session.cookie;  // the session itself survived too
  back.account_id = session.account_id;
  ASSERT_EQ(back.get("/api/me").status, 200);
  for (const auto& id : acknowledged) EXPECT_EQ(back.get("/api/items/" + id).status, 200) << id;
  // Accepted titles start with "w", so this pattern matches only the refused creates.
  EXPECT_EQ(DbPeek(data).scalar("SELECT count(*) FROM items WHERE title LIKE 'recusado%'"), 0);
  fs::remove_all(data);
}

}  // namespace

namespace {

TEST(Lifecycle, LocalSignInOnlyListensOnLoopback) {
  // Local mode shows every code to whoever asks; on a network address that would let
  // anyone sign in as anyone, so the program refuses to start that way.
  const fs::path data = make_temp_dir("orvane-listen");
  const std::string command = std::string(ORVANE_SERVICE_BIN) + " --listen 0.0.0.0:0 --data '" +
                              data.string() + "' --auth local 2>/dev/null";
  // system() waits for the program to end and returns a wait status, hence the macros below. A
  // service that did start would block the test here.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // No database file means the refusal came before the store was created.
  EXPECT_FALSE(fs::exists(data / "orvane.db"));
  fs::remove_all(data);
}

}  // namespace

// The parts of running a server that need no process: the client behind a proxy, the
// log's route names, settings text, the nightly schedule and the backups it keeps.
#include <gtest/gtest.h>

#include <fstream>

#include "http/app.h"
#include "http/request_log.h"
#include "settings/settings.h"
#include "store/backup.h"
#include "store/pool.h"

using namespace orvane::service;

namespace {

TEST(ForwardedClient, OnlyHopsThroughTrustedProxiesAreBelieved) {
  const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2"};
  struct Case {
    std::string peer, header, client;
  };
  const std::vector<Case> cases = {
      {"203.0.113.9", "1.2.3.4", "203.0.113.9"},               // not a proxy: header ignored
      {"10.0.0.1", "", "10.0.0.1"},                            // a proxy that says nothing
      {"10.0.0.1", "198.51.100.4", "198.51.100.4"},            // one hop
      {"10.0.0.1", "1.1.1.1, 198.51.100.4", "198.51.100.4"},   // the left part is the client's
      {"10.0.0.1", "198.51.100.4, 10.0.0.2", "198.51.100.4"},  // two of our proxies
      {"10.0.0.1", " 198.51.100.4 ,10.0.0.2 ", "198.51.100.4"},
      {"10.0.0.1", "10.0.0.2", "10.0.0.2"},             // only proxies: the last one named
      {"10.0.0.1", "1.1.1.1, , 10.0.0.2", "10.0.0.2"},  // an empty hop ends the walk
  };
  for (const auto& c : cases)
    EXPECT_EQ(forwarded_client(c.peer, c.header, proxies), c.client) << c.peer << " | " << c.header;
}

TEST(RouteLabel, ValuesBecomeBracesAndFixedWordsStay) {
  EXPECT_EQ(route_label("/api/items"), "/api/items");
  EXPECT_EQ(route_label(R"(/api/items/([^/]+))"), "/api/items/{}");
  EXPECT_EQ(route_label(R"(/api/items/([^/]+)/notes/([^/]+))"), "/api/items/{}/notes/{}");
  EXPECT_EQ(route_label(R"(/api/items/([^/]+)/(complete|cancel))"),
            "/api/items/{}/(complete|cancel)");
  EXPECT_EQ(route_label(R"(/api/x/((a|b)[0-9]+))"), "/api/x/{}");
}

TEST(SettingsText, EveryFlagIsAKeyAndTheLastWordWins) {
  Settings s;
  ASSERT_TRUE(load_settings_text("auth = \"email\"\n[smtp]\nport = 2525\n", "t.toml", s));
  EXPECT_EQ(s.auth, "email");
  EXPECT_EQ(s.smtp.port, 2525);
  ASSERT_TRUE(apply_setting_flag("--smtp-port", "25", s));
  EXPECT_EQ(s.smtp.port, 25);
  EXPECT_TRUE(is_setting_flag("--google-client-id"));
  EXPECT_TRUE(is_setting_flag("--backup-keep"));
  EXPECT_FALSE(is_setting_flag("--smtp-password"));
  auto bad = load_settings_text("\n\n[backup]\nkeep = \"many\"\n", "t.toml", s);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "t.toml:4: backup.keep needs a whole number");
  // A refused value leaves the setting as it was.
  EXPECT_EQ(s.backup_keep, 7);
}

TEST(NightlyBackup, TheNextRunIsTheNextTimeOfDay) {
  setenv("TZ", "UTC", 1);
  tzset();
  using namespace std::chrono;
  const auto day = sys_days{2026y / 12 / 15};
  EXPECT_EQ(next_local_time(day + 1h, 3, 0), day + 3h);
  EXPECT_EQ(next_local_time(day + 3h, 3, 0), day + days{1} + 3h);  // strictly after
  EXPECT_EQ(next_local_time(day + 23h + 59min, 0, 30), day + days{1} + 30min);
  EXPECT_EQ(next_local_time(sys_days{2026y / 12 / 31} + 5h, 4, 15),
            sys_days{2027y / 1 / 1} + 4h + 15min);
}

TEST(NightlyBackup, OnlyTheNewestBackupsAreKept) {
  setenv("TZ", "UTC", 1);  // the names carry local time
  tzset();
  const auto dir =
      std::filesystem::temp_directory_path() / ("orvane-keep-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "data");
  {
    auto pool = Pool::open(dir / "data" / "orvane.db", 1);
    ASSERT_TRUE(pool);
  }
  std::ofstream(dir / "backups-notes.txt") << "not a backup";
  using namespace std::chrono;
  const auto start = sys_days{2026y / 1 / 1} + 3h;
  std::filesystem::path last;
  for (int i = 0; i < 5; ++i) {
    auto made = backup_into_folder(dir / "data" / "orvane.db", dir / "backups", 3, start + days{i});
    ASSERT_TRUE(made) << made.error();
    last = *made;
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir / "backups"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"orvane-20260103-030000.db", "orvane-20260104-030000.db",
                                      "orvane-20260105-030000.db"}));
  EXPECT_TRUE(check_integrity(last));
  EXPECT_TRUE(std::filesystem::exists(dir / "backups-notes.txt"));
  std::filesystem::remove_all(dir);
}

}  // namespace

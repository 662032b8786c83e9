// Backups taken while the service runs and writes, and restoring them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "db_peek.h"
#include "service_process.h"

using namespace orvane::test;

namespace {

using Clock = std::chrono::steady_clock;

// Reads a database file directly, without the service. The read-only open cannot create a file
// that is missing, so looking at a path never makes one appear. `integrity` is assigned only if
// the check yields a row, so callers pass it in empty.
std::set<std::string> titles_in(const std::filesystem::path& file, std::string& integrity) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::set<std::string> titles;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  // SQLite answers the check with the single row "ok", or with rows that describe problems, of
  // which the first is kept. The text belongs to the statement and is copied before finalize frees
  // it.
  if (sqlite3_step(st) == SQLITE_ROW) integrity = (const char*)sqlite3_column_text(st, 0);
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "SELECT title FROM items", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) titles.insert((const char*)sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return titles;
}

// Splits the acknowledged writes by the moment the backup began: each one answered earlier must be
// in the restored database, while a later one may be in it or not and is only counted.
TEST(Backup, TakenDuring200WritersItRestoresEveryWriteAcknowledgedBeforeIt) {
  ServiceProcess service;
  Session owner(service);
  owner.sign_in("backup@example.com");
  const auto out = make_temp_dir("orvane-backup");
  const auto file = out / "orvane-backup.db";

  struct Ack {
    std::string title;
    Clock::time_point at;
  };
  // Guards `acks` alone. The two values below are atomic because the threads touch them without
  // the lock.
  std::mutex mutex;
  std::vector<Ack> acks;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 200; ++w)
    writers.emplace_back([&, w] {
      // One session object per thread, filled with the owner's cookie and account, so 200 writers
      // use a single sign-in without sharing a client.
      Session s(service);
      s.cookie = owner.cookie;
      s.account_id = owner.account_id;
      for (int n = 0; !stop; ++n) {
        const std::string title = "w" + std::to_string(w) + "-" + std::to_string(n);
        Reply r = s.post("/api/items", {{"type", "action"}, {"title", title}});
        // Taken as soon as the reply is in and before the lock. Time spent waiting for the mutex
        // would otherwise push a write acknowledged before the backup to the wrong side of
        // `began`.
        const auto at = Clock::now();
        if (r.status != 200) {
          ++failures;
          continue;
        }
        std::lock_guard lock(mutex);
        acks.push_back({title, at});
      }
    });

  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Read before the program is launched, so any acknowledgement with an earlier time precedes the
  // whole of the backup.
  const auto began = Clock::now();
  ProgramRun backup = run_service_program(
      {"backup", "--data", (service.data_dir() / "data").string(), "--to", file.string()});
  // The writers go on for half a second past the backup, so there are later acknowledgements to
  // count even when the copy is very quick.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  // The joins come before the first ASSERT, which returns from the test when it fails: destroying
  // a thread that is still joinable ends the process. After them `acks` can be read without the
  // lock.
  for (auto& t : writers) t.join();
  ASSERT_EQ(backup.exit_code, 0) << backup.output;
  EXPECT_NE(backup.output.find("integrity ok"), std::string::npos);
  EXPECT_EQ(failures.load(), 0);

  std::set<std::string> before;
  std::size_t after = 0;
  for (const auto& a : acks) {
    if (a.at < began)
      before.insert(a.title);
    else
      ++after;
  }
  // More than 200 means over one acknowledged write per writer on average, enough to show real
  // load before the copy.
  ASSERT_GT(before.size(), 200u) << "the writers barely ran before the backup";
  EXPECT_GT(after, 0u) << "the writers did not run during the backup";

  // Restore into a fresh folder, as onto a new machine, and read it there.
  const auto restored = out / "restored";
  ProgramRun restore =
      run_service_program({"restore", "--data", restored.string(), "--from", file.string()});
  ASSERT_EQ(restore.exit_code, 0) << restore.output;
  std::string integrity;
  const auto titles = titles_in(restored / "orvane.db", integrity);
  EXPECT_EQ(integrity, "ok");
  std::size_t missing = 0;
  // Adds 1 for each title that is absent, so a failure reports how many writes were lost and not
  // just the first.
  for (const auto& t : before) missing += !titles.count(t);
  EXPECT_EQ(missing, 0u) << "of " << before.size() << " acknowledged before the backup";
  std::filesystem::remove_all(out);
}

TEST(Backup, RestoreKeepsTheReplacedDatabaseAndTheServiceReadsTheRestoredOne) {
  const auto out = make_temp_dir("orvane-restore");
  const auto file = out / "before.db";
  std::filesystem::path data;
  std::string kept_title = "kept in the backup", later_title = "written after the backup";
  {
    ServiceProcess service;
    Session s(service);
    s.sign_in("restore@example.com");
    s.create({{"type", "action"}, {"title", kept_title}});
    ProgramRun b = run_service_program(
        {"backup", "--data", (service.data_dir() / "data").string(), "--to", file.string()});
    ASSERT_EQ(b.exit_code, 0) << b.output;
    s.create({{"type", "action"}, {"title", later_title}});
    service.stop();
    // The folder has to outlive this ServiceProcess, because the restore and the second service
    // below work on it. The test removes it itself at the end.
    data = service.release_data_dir();
  }
  ProgramRun r =
      run_service_program({"restore", "--data", (data / "data").string(), "--from", file.string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("before-restore-"), std::string::npos) << r.output;
  std::filesystem::path replaced;
  // The full name of the kept file is not fixed here, so it is found by the part that is.
  for (const auto& e : std::filesystem::directory_iterator(data / "data"))
    if (e.path().filename().string().find("before-restore-") != std::string::npos)
      replaced = e.path();
  ASSERT_FALSE(replaced.empty());
  std::string integrity;
  // The later title was never in the backup, so finding it proves that this file is the database
  // the restore replaced.
  EXPECT_TRUE(titles_in(replaced, integrity).count(later_title));  // nothing lost

  ServiceProcess again(data, {});
  Session s(again);
  s.sign_in("restore@example.com");
  const json items = s.get("/api/items?type=action").body["items"];
  std::set<std::string> seen;
  for (const auto& i : items) seen.insert(i["title"].get<std::string>());
  EXPECT_TRUE(seen.count(kept_title));
  EXPECT_FALSE(seen.count(later_title));
  again.stop();
  std::filesystem::remove_all(out);
  std::filesystem::remove_all(data);
}

// A restore never swaps the database under a running service, and a second service never
// opens a folder that one already serves; once the service has stopped, the restore runs.
TEST(Backup, ARunningServiceKeepsItsFolderToItself) {
  const auto out = make_temp_dir("orvane-busy-restore");
  const auto file = out / "b.db";
  ServiceProcess service;
  Session s(service);
  s.sign_in("busy@example.com");
  const json item = s.create({{"type", "action"}, {"title", "still here"}});
  const std::string data = (service.data_dir() / "data").string();
  // Taking a backup is allowed while the service runs; only the restore and a second service are
  // turned away below.
  ASSERT_EQ(run_service_program({"backup", "--data", data, "--to", file.string()}).exit_code, 0);

  ProgramRun restore = run_service_program({"restore", "--data", data, "--from", file.string()});
  EXPECT_EQ(restore.exit_code, 1) << restore.output;
  EXPECT_NE(restore.output.find("stop it first"), std::string::npos) << restore.output;
  // Port 0 lets the system choose a free port, so the refusal comes from the folder and not from a
  // clash of addresses.
  ProgramRun second =
      run_service_program({"--listen", "127.0.0.1:0", "--data", data, "--auth", "local"});
  EXPECT_EQ(second.exit_code, 1) << second.output;
  EXPECT_NE(second.output.find("in use by another orvane-service"), std::string::npos)
      << second.output;
  // The refused restore must give up before it moves the live database aside, so no kept copy may
  // exist yet.
  for (const auto& e : std::filesystem::directory_iterator(data))
    EXPECT_EQ(e.path().filename().string().find("before-restore-"), std::string::npos);
  EXPECT_EQ(s.get("/api/items/" + item["id"].get<std::string>()).status, 200);

  service.stop();
  // The same arguments as the refused call, so the stopped service is the only difference.
  restore = run_service_program({"restore", "--data", data, "--from", file.string()});
  EXPECT_EQ(restore.exit_code, 0) << restore.output;
  std::filesystem::remove_all(out);
}

TEST(Backup, ABrokenOrMissingBackupIsRefusedAndChangesNothing) {
  const auto out = make_temp_dir("orvane-bad-backup");
  const auto bad = out / "not-a-database.db";
  // The temporary stream closes at the end of the statement, so all 8192 bytes are on disk before
  // the restore reads them.
  std::ofstream(bad) << std::string(8192, 'x');
  // Only named here, never created, so a database found in it at the end could come only from one
  // of the refused commands.
  const auto data = out / "data";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Pairs each command line with a fragment of the message it must print, which shows that it
  // failed for the intended reason and not for some other one.
  const std::vector<Case> cases = {
      {{"restore", "--data", data.string(), "--from", bad.string()}, "restore failed"},
      {{"restore", "--data", data.string(), "--from", (out / "none.db").string()}, "no such file"},
      {{"backup", "--data", data.string(), "--to", (out / "b.db").string()}, "no database"},
      {{"backup", "--data", data.string()}, "backup needs --data DIR --to FILE"},
  };
  for (const auto& c : cases) {
    ProgramRun run = run_service_program(c.args);
    EXPECT_NE(run.exit_code, 0) << c.says;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(data / "orvane.db"));
  EXPECT_FALSE(std::filesystem::exists(out / "b.db"));
  std::filesystem::remove_all(out);
}

}  // namespace

// Group commit: changes that arrive together share one transaction and one fsync, each in
// its own savepoint; a change that fails takes only itself back, a COMMIT that fails takes
// the whole batch, and nobody is answered before the batch is on disk.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/pool.h"

namespace {

using namespace orvane::service;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvane-batch-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// What each caller of write() saw.
struct Outcome {
  bool saved = false;
  std::string error;  // the batch's failure, or the job's own exception
};

class WriteBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Pool::open(dir.path / "orvane.db", 1);
    ASSERT_TRUE(opened) << opened.error();
    pool = std::move(*opened);
    auto lease = pool->writer();
    lease.db().exec(
        "CREATE TABLE parent (k TEXT PRIMARY KEY);"
        "CREATE TABLE t (k TEXT PRIMARY KEY, parent TEXT REFERENCES parent(k) "
        "DEFERRABLE INITIALLY DEFERRED)");
  }

  // Runs `jobs` so that they all land in one batch: a first job holds the writer until
  // every other one is queued behind it.
  std::vector<Outcome> in_one_batch(const std::vector<Pool::WriteJob>& jobs) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    std::thread holder([&] {
      (void)pool->write([&](Database&) {
        holding = true;
        released.wait();
      });
    });
    while (!holding) std::this_thread::sleep_for(1ms);
    std::vector<Outcome> out(jobs.size());
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < jobs.size(); ++i)
      callers.emplace_back([&, i] {
        try {
          auto r = pool->write(jobs[i]);
          out[i] = r ? Outcome{true, ""} : Outcome{false, r.error()};
        } catch (const std::exception& e) {
          out[i] = Outcome{false, e.what()};
        }
      });
    while (pool->pending_writes() < jobs.size()) std::this_thread::sleep_for(1ms);
    const std::uint64_t before = pool->batches();
    release.set_value();
    for (auto& c : callers) c.join();
    holder.join();
    batches_in_last_run = pool->batches() - before - 1;  // less the holder's own
    return out;
  }

  // Rows of `t` as another process would find them on disk.
  std::vector<std::string> on_disk() {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir.path / "orvane.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT k FROM t ORDER BY k", -1, &st, nullptr);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }

  static Pool::WriteJob insert(std::string k) {
    return [k](Database& db) { db.run("INSERT INTO t (k) VALUES (?)", k); };
  }

  TempDir dir;
  std::unique_ptr<Pool> pool;
  std::uint64_t batches_in_last_run = 0;
};

TEST_F(WriteBatch, AFailingJobLeavesNoTraceAndTheOthersAreSaved) {
  ASSERT_TRUE(pool->write(insert("0")));
  // Jobs run in the order they queue, which the threads decide: no job depends on another.
  const std::vector<Pool::WriteJob> jobs = {
      insert("a"),
      // Fails in SQL half-way: its first row must go too.
      [](Database& db) {
        db.run("INSERT INTO t (k) VALUES ('b1')");
        db.run("INSERT INTO t (k) VALUES ('0')");
      },
      insert("c"),
      // Throws from its own code after writing.
      [](Database& db) {
        db.run("INSERT INTO t (k) VALUES ('d1')");
        throw std::runtime_error("refused by a rule");
      },
      // Refused inside its own transaction, as a route does: nothing kept, no error.
      [](Database& db) {
        Transaction tx(db);
        db.run("INSERT INTO t (k) VALUES ('e1')");
      },
      // Commits its own transaction: kept with the batch.
      [](Database& db) {
        Transaction tx(db);
        db.run("INSERT INTO t (k) VALUES ('f')");
        tx.commit();
      },
      insert("g"),
  };
  const auto out = in_one_batch(jobs);
  EXPECT_EQ(batches_in_last_run, 1u);
  EXPECT_TRUE(out[0].saved);
  EXPECT_FALSE(out[1].saved);
  EXPECT_NE(out[1].error.find("UNIQUE"), std::string::npos) << out[1].error;
  EXPECT_TRUE(out[2].saved);
  EXPECT_FALSE(out[3].saved);
  EXPECT_EQ(out[3].error, "refused by a rule");
  EXPECT_TRUE(out[4].saved);
  EXPECT_TRUE(out[5].saved);
  EXPECT_TRUE(out[6].saved);
  EXPECT_EQ(on_disk(), (std::vector<std::string>{"0", "a", "c", "f", "g"}));
}

// However the COMMIT fails, every job of the batch hears of it and none of it is on disk;
// the next batch is saved as usual.
TEST_F(WriteBatch, AFailedCommitFailsEveryJobOfTheBatch) {
  struct Case {
    const char* name;
    Pool::WriteJob breaks_commit;
  };
  const Case cases[] = {
      // A deferred foreign key: COMMIT refuses and leaves the transaction open.
      {"deferred constraint",
       [](Database& db) { db.run("INSERT INTO t (k, parent) VALUES ('x2', 'nobody')"); }},
      // A commit hook that vetoes: SQLite rolls the transaction back itself.
      {"vetoed commit",
       [](Database& db) {
         db.run("INSERT INTO t (k) VALUES ('x2')");
         sqlite3_commit_hook(
             db.handle(), [](void*) { return 1; }, nullptr);
       }},
  };
  for (const auto& c : cases) {
    const auto out = in_one_batch({insert("x1"), c.breaks_commit, insert("x3")});
    EXPECT_EQ(batches_in_last_run, 0u) << c.name;
    for (const auto& o : out) {
      EXPECT_FALSE(o.saved) << c.name;
      EXPECT_NE(o.error.find("commit"), std::string::npos) << c.name << ": " << o.error;
    }
    EXPECT_TRUE(on_disk().empty()) << c.name;
    {
      auto lease = pool->writer();
      sqlite3_commit_hook(lease.db().handle(), nullptr, nullptr);
    }
    ASSERT_TRUE(pool->write(insert("after"))) << c.name;
    EXPECT_EQ(on_disk(), std::vector<std::string>{"after"}) << c.name;
    ASSERT_TRUE(pool->write([](Database& db) { db.exec("DELETE FROM t"); }));
  }
}

// Many callers at once: every one answered, every row there, and fewer commits than
// changes (each commit is one fsync).
TEST_F(WriteBatch, ConcurrentWritersShareCommits) {
  constexpr int kThreads = 16, kEach = 25;
  std::vector<std::thread> threads;
  std::atomic<int> saved{0};
  const std::uint64_t before = pool->batches();
  for (int w = 0; w < kThreads; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i)
        if (pool->write(insert(std::to_string(w) + "-" + std::to_string(i)))) ++saved;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(saved, kThreads * kEach);
  EXPECT_EQ(on_disk().size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_LT(pool->batches() - before, static_cast<std::uint64_t>(kThreads * kEach));
}

// The log is copied back into the database file as it grows, while changes go on, and
// what was copied reads back whole.
TEST_F(WriteBatch, TheLogIsCopiedBackAsItGrows) {
  ASSERT_TRUE(pool->write([](Database& db) { db.exec("CREATE TABLE blobs (b BLOB)"); }));
  const auto file = dir.path / "orvane.db";
  const auto size_before = fs::file_size(file);
  constexpr int kCommits = 30, kRows = 50;  // ~1 500 pages of 4 KiB, past the log's limit
  for (int c = 0; c < kCommits; ++c)
    ASSERT_TRUE(pool->write([](Database& db) {
      for (int r = 0; r < kRows; ++r) db.exec("INSERT INTO blobs VALUES (randomblob(4000))");
    }));
  bool copied = false;
  for (int i = 0; i < 200 && !copied; ++i) {
    copied = fs::file_size(file) >= size_before + 1000 * 4096;
    if (!copied) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(copied) << fs::file_size(file) << " bytes";
  auto lease = pool->reader();
  auto st = lease.db().prepare("SELECT count(*), sum(length(b)) FROM blobs");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.integer(0), kCommits * kRows);
  EXPECT_EQ(st.integer(1), std::int64_t{kCommits} * kRows * 4000);
}

}  // namespace

// The store: a data folder made by the first shipped schema upgrades through every
// appended migration, the tables the migrations keep stay right as items change, and a
// reader that keeps its map of the file sees the file as it is after every change.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "items/vocabulary.h"
#include "store/kept_map.h"
#include "store/migrations.h"
#include "store/pool.h"
#include "store/search_sync.h"

namespace {

using namespace orvane::service;
namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvane-store-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string text(Database& db, const std::string& sql) {
  auto st = db.prepare(sql);
  return st.step() ? st.text(0) : std::string("<none>");
}

// Writes the database the first release wrote: migration 001 alone, with some data.
void write_first_release(const fs::path& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  auto exec = [&](const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
  };
  exec(migrations().at(0));
  exec("PRAGMA user_version=1");
  exec("INSERT INTO accounts VALUES ('a1', 'a@example.com', 'A', 'pt-BR', 'UTC', 't', 't')");
  const char* items[][5] = {
      {"p1", "person", "active", "Ana", "[]"},
      {"w1", "waiting", "waiting", "Orçamento do pintor", "[\"casa\",\"obra\"]"},
      {"w2", "waiting", "resolved", "Recibo", "[\"casa\"]"},
      {"g1", "agenda", "open", "Pauta", "[]"},
  };
  for (const auto& i : items)
    exec(std::string("INSERT INTO items (id, account_id, type, status, title, tags, created_at, "
                     "updated_at) VALUES ('") +
         i[0] + "', 'a1', '" + i[1] + "', '" + i[2] + "', '" + i[3] + "', '" + i[4] +
         "', 't', 't')");
  exec(
      "INSERT INTO item_people VALUES ('w1', 'p1', 'responsible', 't'), "
      "('w2', 'p1', 'responsible', 't'), ('g1', 'p1', 'involved', 't'), "
      "('g1', 'p1', 'requester', 't')");
  exec(
      "INSERT INTO relations (id, account_id, from_id, to_id, kind, created_at) VALUES "
      "('r1', 'a1', 'g1', 'w1', 'depends_on', 't'), ('r2', 'a1', 'g1', 'w2', 'depends_on', 't'), "
      "('r3', 'a1', 'w1', 'g1', 'part_of', 't')");
  sqlite3_close(db);
}

TEST(Migrations, TheFirstShippedSchemaUpgradesToTheCurrentOne) {
  TempDir dir;
  const fs::path file = dir.path / "orvane.db";
  write_first_release(file);

  auto pool = Pool::open(file, 1);
  ASSERT_TRUE(pool) << pool.error();
  auto lease = (*pool)->reader();
  Database& db = lease.db();
  EXPECT_EQ(text(db, "PRAGMA user_version"), std::to_string(migrations().size()));
  // The search index was rebuilt with its prefix indexes and still finds old rows.
  EXPECT_NE(text(db, "SELECT sql FROM sqlite_master WHERE name = 'items_fts'").find("prefix"),
            std::string::npos);
  EXPECT_EQ(text(db,
                 "SELECT i.id FROM items_fts JOIN items i ON i.seq = items_fts.rowid "
                 "WHERE items_fts MATCH '\"orcam\"*'"),
            "w1");
  EXPECT_EQ(text(db,
                 "SELECT group_concat(type || ':' || tag || '=' || uses, ' ') FROM "
                 "(SELECT * FROM tag_uses ORDER BY type, tag)"),
            "waiting:casa=2 waiting:obra=1");
  // Open waiting-fors (w2 is resolved) and open agendas counted once however linked.
  EXPECT_EQ(text(db, "SELECT waiting || '/' || agenda FROM person_counts WHERE person_id = 'p1'"),
            "1/1");
  // Each item's people and dependencies counted from the links already there.
  EXPECT_EQ(text(db,
                 "SELECT group_concat(id || ':' || linked_people || '/' || dependencies, ' ') "
                 "FROM (SELECT * FROM items ORDER BY id)"),
            "g1:2/2 p1:0/0 w1:1/0 w2:1/0");
}

// A page of open items in each list order reads the index of open items, so a page deep
// in the list skips rows without reading them. The index holds only under the condition
// the list query writes; a closed status added to the vocabulary alone would leave every
// open list on the full index again.
TEST(Migrations, OpenListsReadTheIndexesOfOpenItems) {
  TempDir dir;
  auto pool = Pool::open(dir.path / "orvane.db", 1);
  ASSERT_TRUE(pool) << pool.error();
  auto lease = (*pool)->reader();
  const std::pair<const char*, const char*> orders[] = {
      {"(i.due_date IS NULL), i.due_date, i.seq", "items_open_due"},
      {"(i.follow_up_date IS NULL), i.follow_up_date, i.seq", "items_open_follow_up"},
      {"i.updated_at DESC, i.seq DESC", "items_open_updated"},
      {"i.created_at, i.seq", "items_open_created"},
  };
  for (const auto& [order, index] : orders) {
    auto st = lease.db().prepare(
        std::string("EXPLAIN QUERY PLAN SELECT i.id FROM items i WHERE i.account_id = ? AND "
                    "i.type IN (?) AND i.status NOT IN (") +
        closed_statuses_sql() + ") ORDER BY " + order + " LIMIT 51 OFFSET 950");
    std::string plan;
    while (st.step()) plan += st.text(3) + "\n";
    EXPECT_NE(plan.find(index), std::string::npos) << order << "\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << order << "\n" << plan;
  }
}

// The kept tables against the same counts made from scratch, after every kind of change.
TEST(Migrations, KeptTablesFollowEveryChange) {
  TempDir dir;
  const fs::path file = dir.path / "orvane.db";
  write_first_release(file);
  auto pool = Pool::open(file, 1);
  ASSERT_TRUE(pool) << pool.error();
  auto lease = (*pool)->writer();
  Database& db = lease.db();
  const std::string from_scratch =
      "SELECT coalesce((SELECT count(DISTINCT i.id) FROM item_people ip JOIN items i ON i.id = "
      "ip.item_id WHERE ip.person_id = 'p1' AND ip.role = 'responsible' AND i.type = 'waiting' "
      "AND i.status NOT IN ('done','cancelled','resolved','discarded','promoted','archived',"
      "'completed','processed')), 0) || '/' || coalesce((SELECT count(DISTINCT i.id) FROM "
      "item_people ip JOIN items i ON i.id = ip.item_id WHERE ip.person_id = 'p1' AND i.type = "
      "'agenda' AND i.status NOT IN ('done','cancelled','resolved','discarded','promoted',"
      "'archived','completed','processed')), 0)";
  const std::string kept =
      "SELECT waiting || '/' || agenda FROM person_counts WHERE person_id = 'p1'";
  const std::string tags_kept =
      "SELECT coalesce(group_concat(type || ':' || tag || '=' || uses, ' '), '') FROM "
      "(SELECT * FROM tag_uses ORDER BY type, tag)";
  const std::string tags_from_scratch =
      "SELECT coalesce(group_concat(k, ' '), '') FROM (SELECT i.type || ':' || jt.value || '=' "
      "|| count(DISTINCT i.seq) AS k FROM items i, json_each(i.tags) jt GROUP BY i.type, "
      "jt.value ORDER BY i.type, jt.value)";
  const std::string links_kept =
      "SELECT group_concat(id || ':' || linked_people || '/' || dependencies, ' ') FROM "
      "(SELECT * FROM items ORDER BY id)";
  const std::string links_from_scratch =
      "SELECT group_concat(id || ':' || (SELECT count(*) FROM item_people WHERE item_id = i.id) "
      "|| '/' || (SELECT count(*) FROM relations WHERE from_id = i.id AND kind = 'depends_on'), "
      "' ') FROM (SELECT * FROM items ORDER BY id) i";
  const char* steps[] = {
      "UPDATE items SET status = 'waiting' WHERE id = 'w2'",
      "INSERT OR IGNORE INTO item_people VALUES ('w1', 'p1', 'responsible', 't')",
      "INSERT INTO relations (id, account_id, from_id, to_id, kind, created_at) VALUES "
      "('r4', 'a1', 'w1', 'w2', 'depends_on', 't')",
      "INSERT OR IGNORE INTO relations (id, account_id, from_id, to_id, kind, created_at) "
      "VALUES ('r5', 'a1', 'w1', 'w2', 'depends_on', 't')",
      "UPDATE relations SET kind = 'part_of' WHERE id = 'r1'",
      "UPDATE relations SET kind = 'depends_on', from_id = 'w2', to_id = 'w1' WHERE id = 'r3'",
      "DELETE FROM relations WHERE id = 'r2'",
      "DELETE FROM item_people WHERE item_id = 'g1' AND role = 'involved'",
      "DELETE FROM item_people WHERE item_id = 'g1'",
      "INSERT INTO item_people VALUES ('g1', 'p1', 'involved', 't')",
      "UPDATE items SET type = 'action', status = 'open' WHERE id = 'w1'",
      "UPDATE items SET tags = '[\"obra\",\"rua\"]' WHERE id = 'w2'",
      "UPDATE items SET type = 'waiting' WHERE id = 'w1'",
      "DELETE FROM items WHERE id = 'w2'",
      "UPDATE items SET status = 'done' WHERE id = 'g1'",
      "INSERT INTO items (id, account_id, type, status, title, tags, created_at, updated_at) "
      "VALUES ('g2', 'a1', 'agenda', 'open', 'Nova', '[\"casa\",\"casa\"]', 't', 't')",
      "INSERT INTO item_people VALUES ('g2', 'p1', 'requester', 't')",
      "DELETE FROM items WHERE id = 'g2'",
  };
  for (const char* step : steps) {
    db.exec(step);
    EXPECT_EQ(text(db, kept), text(db, from_scratch)) << step;
    EXPECT_EQ(text(db, tags_kept), text(db, tags_from_scratch)) << step;
    EXPECT_EQ(text(db, links_kept), text(db, links_from_scratch)) << step;
  }
  // Deleting the person takes its counts along, and its links from the others' counts.
  db.exec("DELETE FROM items WHERE id = 'p1'");
  EXPECT_EQ(text(db, "SELECT count(*) FROM person_counts"), "0");
  EXPECT_EQ(text(db, links_kept), text(db, links_from_scratch));
  EXPECT_EQ(text(db, "SELECT sum(linked_people) FROM items"), "0");
}

// Items reach the search indexes when their transaction commits: what a search finds is
// always what the items say, whichever way they changed, in one batch or from another
// program, and a change that was rolled back leaves nothing behind.
TEST(SearchIndex, FindsWhatTheItemsSayAfterEveryCommit) {
  TempDir dir;
  const fs::path file = dir.path / "orvane.db";
  write_first_release(file);
  auto opened = Pool::open(file, 1);
  ASSERT_TRUE(opened) << opened.error();
  auto pool = std::move(*opened);
  auto found = [&](const std::string& words) {
    auto lease = pool->reader();
    return text(lease.db(),
                "SELECT coalesce(group_concat(id, ' '), '') FROM (SELECT i.id FROM items_fts f "
                "JOIN items i ON i.seq = f.rowid WHERE items_fts MATCH '" +
                    words + "' ORDER BY i.id)") +
           " | " +
           text(lease.db(),
                "SELECT coalesce(group_concat(id, ' '), '') FROM (SELECT i.id FROM "
                "items_title_fts f JOIN items i ON i.seq = f.rowid WHERE items_title_fts MATCH '" +
                    words + "' ORDER BY i.id)");
  };
  auto insert = [](Database& db, const std::string& id, const std::string& title) {
    db.run(
        "INSERT INTO items (id, account_id, type, status, title, created_at, updated_at) "
        "VALUES (?, 'a1', 'action', 'open', ?, 't', 't')",
        id, title);
  };

  // Three changes in one batch: the writer is held until all three are queued.
  std::vector<std::thread> callers;
  {
    auto hold = pool->writer();
    callers.emplace_back([&] {
      ASSERT_TRUE(pool->write([&](Database& db) {
        insert(db, "n1", "alfa");
        db.run("UPDATE items SET title = 'beta', content = 'zeta' WHERE id = 'n1'");
        insert(db, "n2", "gama");
        db.run("DELETE FROM items WHERE id = 'n2'");
      }));
    });
    callers.emplace_back([&] {
      EXPECT_THROW((void)pool->write([&](Database& db) {
        insert(db, "n3", "delta");
        db.run("UPDATE items SET title = 'delta' WHERE id = 'w1'");
        throw std::runtime_error("refused");
      }),
                   std::runtime_error);
    });
    callers.emplace_back([&] {
      ASSERT_TRUE(pool->write([&](Database& db) {
        db.run("UPDATE items SET content = 'kappa' WHERE id = 'g1'");
        db.run("UPDATE items SET content = 'lambda' WHERE id = 'g1'");
      }));
    });
    while (pool->pending_writes() < 3) std::this_thread::yield();
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(found("beta"), "n1 | n1");
  EXPECT_EQ(found("zeta"), "n1 | ");
  EXPECT_EQ(found("alfa OR gama OR delta OR kappa"), " | ");
  EXPECT_EQ(found("lambda"), "g1 | ");
  EXPECT_EQ(found("orcamento"), "w1 | w1");  // untouched by the change rolled back

  // A search inside a change finds what the change wrote before it.
  ASSERT_TRUE(pool->write([&](Database& db) {
    insert(db, "n5", "omicron");
    index_own_changes_before_search(db);
    EXPECT_EQ(
        text(db, "SELECT count(*) FROM items_title_fts WHERE items_title_fts MATCH 'omicron'"),
        "1");
  }));

  // Outside a transaction, on the writer's lease.
  {
    auto lease = pool->writer();
    lease.db().run("UPDATE items SET title = 'ômega' WHERE id = 'n1'");
  }
  EXPECT_EQ(found("omega"), "n1 | n1");
  EXPECT_EQ(found("beta"), " | ");

  // Another program, while the service is down.
  pool.reset();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "INSERT INTO items (id, account_id, type, status, title, created_at, "
                         "updated_at) VALUES ('n4', 'a1', 'action', 'open', 'epsilon', 't', 't');"
                         "UPDATE items SET title = 'sigma' WHERE id = 'w1';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  opened = Pool::open(file, 1);
  ASSERT_TRUE(opened) << opened.error();
  pool = std::move(*opened);
  EXPECT_EQ(found("epsilon"), "n4 | n4");
  EXPECT_EQ(found("sigma"), "w1 | w1");
  EXPECT_EQ(found("orcamento"), " | ");

  // The indexes hold exactly the items' text, and nothing is left noted.
  auto lease = pool->writer();
  lease.db().exec("INSERT INTO items_fts(items_fts) VALUES ('integrity-check')");
  lease.db().exec("INSERT INTO items_title_fts(items_title_fts) VALUES ('integrity-check')");
  EXPECT_EQ(text(lease.db(), "SELECT count(*) FROM search_pending"), "0");
}

// The writer gathers the frames of a commit into few writes. Another connection (of
// SQLite's own VFS, as another program) sees each commit as soon as it is made; a
// transaction larger than the cache, whose pages go to the log before its end and are
// read back from it, and one larger than what is gathered at once, both come out whole.
TEST(LogWrites, EveryCommitIsInTheFileWhenOthersCanSeeIt) {
  TempDir dir;
  const fs::path file = dir.path / "orvane.db";
  auto writer = Database::open(file);
  ASSERT_TRUE(writer) << writer.error();
  Database& w = **writer;
  EXPECT_TRUE(gather_log_writes(w.handle()));
  w.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  auto seen = [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(other, "SELECT count(*) || ' ' || coalesce(sum(length(v)), 0) FROM t", -1,
                       &st, nullptr);
    std::string out = sqlite3_step(st) == SQLITE_ROW
                          ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                          : sqlite3_errmsg(other);
    sqlite3_finalize(st);
    return out;
  };
  for (int k = 1; k <= 300; ++k) {
    w.run("INSERT INTO t (k, v) VALUES (?, ?)", k, std::string(3000, 'a'));
    ASSERT_EQ(seen(), std::to_string(k) + " " + std::to_string(k * 3000));
  }
  // Pages written to the log mid-transaction are read back by the writer itself.
  w.exec("PRAGMA cache_size=20");
  w.exec("BEGIN");
  w.exec("UPDATE t SET v = v || 'b'");
  w.exec("UPDATE t SET v = v || 'c'");
  EXPECT_EQ(text(w, "SELECT count(*) FROM t WHERE v LIKE '%bc'"), "300");
  w.exec("COMMIT");
  EXPECT_EQ(seen(), "300 900600");
  // About 3 MB in one commit.
  w.exec("BEGIN");
  w.run("INSERT INTO t (k, v) SELECT k + 300, v FROM t");
  w.run("INSERT INTO t (k, v) SELECT k + 600, v FROM t");
  w.exec("COMMIT");
  EXPECT_EQ(seen(), "1200 3602400");
  sqlite3_close(other);
  EXPECT_EQ(text(w, "PRAGMA integrity_check"), "ok");
}

// A reader opened once, while the file under its map is rewritten by checkpoints, grows
// far past the map, shrinks and is changed by a connection of SQLite's own VFS (as
// another program would): each read sees exactly what was committed last.
TEST(KeptMap, AReaderSeesTheFileAsItIsAfterEveryChange) {
  TempDir dir;
  const fs::path file = dir.path / "orvane.db";
  auto writer = Database::open(file);
  ASSERT_TRUE(writer) << writer.error();
  Database& w = **writer;
  w.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
  auto fill = [&](int from, int to, char letter) {
    w.exec("BEGIN");
    auto st = w.prepare("INSERT INTO t (k, v) VALUES (?, ?)");
    for (int k = from; k < to; ++k) {
      st.reset();
      st.bind_all(k, std::string(300, letter));
      st.step();
    }
    w.exec("COMMIT");
    w.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  };
  fill(0, 2000, 'a');
  auto reader = Database::open(file, Database::Role::Reader);
  ASSERT_TRUE(reader) << reader.error();
  Database& r = **reader;
  // The count, and the first letters of the least and the greatest value.
  auto seen = [&] {
    return text(r, "SELECT count(*) || ' ' || substr(min(v), 1, 1) || substr(max(v), 1, 1) FROM t");
  };
  EXPECT_EQ(seen(), "2000 aa");

  w.exec("UPDATE t SET v = replace(v, 'a', 'b')");
  w.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  EXPECT_EQ(seen(), "2000 bb");

  fill(2000, 80000, 'b');  // ~30 MB: far past the map the reader made at 0.7 MB
  const auto size = [&] { return fs::file_size(file); };
  EXPECT_GT(size(), 20u << 20);
  EXPECT_EQ(seen(), "80000 bb");

  w.exec("DELETE FROM t WHERE k >= 100");
  w.exec("VACUUM");
  w.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  EXPECT_LT(size(), 1u << 20);
  EXPECT_EQ(seen(), "100 bb");

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "UPDATE t SET v = replace(v, 'b', 'c'); "
                         "PRAGMA wal_checkpoint(TRUNCATE)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(seen(), "100 cc");
  EXPECT_EQ(text(r, "PRAGMA integrity_check"), "ok");
}

}  // namespace

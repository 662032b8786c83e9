#include "store/search_sync.h"

namespace orvane::service {

namespace {

// The old text comes out before the new goes in: an index entry is removed with the very
// text it was made from. Each statement ends with one write of each index. The notes are
// few and the items many: CROSS JOIN keeps SQLite from reading every item to find them.
constexpr const char* kIndexNoted[] = {
    "INSERT INTO items_fts(items_fts, rowid, title, content) "
    "SELECT 'delete', seq, title, content FROM search_pending WHERE indexed",
    "INSERT INTO items_title_fts(items_title_fts, rowid, title) "
    "SELECT 'delete', seq, title FROM search_pending WHERE indexed",
    "INSERT INTO items_fts(rowid, title, content) "
    "SELECT i.seq, i.title, i.content FROM search_pending p CROSS JOIN items i ON i.seq = p.seq",
    "INSERT INTO items_title_fts(rowid, title) "
    "SELECT i.seq, i.title FROM search_pending p CROSS JOIN items i ON i.seq = p.seq",
    "DELETE FROM search_pending",
};

bool anything_noted(Database& db) {
  auto st = db.prepare("SELECT 1 FROM search_pending LIMIT 1");
  return st.step();
}

}  // namespace

void index_noted_items(Database& db) {
  if (!db.writes() || !anything_noted(db)) return;
  if (sqlite3_get_autocommit(db.handle())) {
    // All or nothing: indexed twice, an item would have its terms twice.
    Transaction transaction(db);
    for (const char* sql : kIndexNoted) db.run(sql);
    transaction.commit();
    return;
  }
  for (const char* sql : kIndexNoted) db.run(sql);
}

void index_own_changes_before_search(Database& db) {
  if (sqlite3_get_autocommit(db.handle())) return;  // a read on its own sees only commits
  index_noted_items(db);
}

}  // namespace orvane::service

#pragma once
// The transfer area's SQL, named, next to each other.
//
// The export reads each kind of record in the order of its item (items by seq), so one
// pass over each cursor side by side writes every item with its own links, notes and
// history. "+i.account_id" keeps SQLite on the rowid order instead of an account index
// plus a sort that would hold the whole account in memory.
#include <cstddef>
#include <string>
#include <string_view>

#include "store/database.h"

namespace orvane::service::transfer_sql {

// "(?,…,?),(?,…,?)…": `rows` rows of `columns` parameters each.
inline std::string value_rows(std::size_t rows, std::size_t columns) {
  const std::string row = "(" + placeholders(columns) + ")";
  std::string sql;
  for (std::size_t r = 0; r < rows; ++r) sql += (r ? "," : "") + row;
  return sql;
}

// After select_items(): the item columns, then the item's seq.
inline constexpr std::string_view kExportItems =
    ", i.seq FROM items i WHERE +i.account_id = ? ORDER BY i.seq";
inline constexpr const char* kExportPeople =
    "SELECT i.seq, ip.person_id, ip.role, ip.created_at FROM items i JOIN item_people ip ON "
    "ip.item_id = i.id WHERE +i.account_id = ? ORDER BY i.seq, ip.created_at, ip.person_id, "
    "ip.role";
inline constexpr const char* kExportNotes =
    "SELECT i.seq, n.id, n.content, n.created_at, n.created_by, n.updated_at, n.updated_by, "
    "n.revision FROM items i JOIN notes n ON n.item_id = i.id WHERE +i.account_id = ? ORDER BY "
    "i.seq, n.seq";
inline constexpr const char* kExportEvents =
    "SELECT i.seq, e.id, e.kind, e.field, e.from_value, e.to_value, e.note, e.at, e.actor FROM "
    "items i JOIN events e ON e.item_id = i.id WHERE +i.account_id = ? ORDER BY i.seq, e.seq";
inline constexpr const char* kExportRelations =
    "SELECT id, from_id, to_id, kind, created_at FROM relations WHERE +account_id = ? ORDER BY "
    "seq";
inline constexpr const char* kExportTags =
    "SELECT DISTINCT tag FROM tag_uses WHERE account_id = ? ORDER BY tag";

// Import.
inline constexpr const char* kFindLink =
    "SELECT l.item_id FROM import_links l JOIN items i ON i.id = l.item_id WHERE l.account_id = "
    "? AND l.source = ? AND l.original_id = ?";
// `rows` links (account, source, original id, item), kSaveLinkColumns values each.
inline constexpr std::size_t kSaveLinkColumns = 4;
inline std::string save_links(std::size_t rows) {
  return "INSERT INTO import_links (account_id, source, original_id, item_id) VALUES " +
         value_rows(rows, kSaveLinkColumns) +
         " ON CONFLICT (account_id, source, original_id) DO UPDATE SET item_id = excluded.item_id";
}
inline constexpr const char* kOwnItem = "SELECT id FROM items WHERE id = ? AND account_id = ?";
inline constexpr const char* kPersonByName =
    "SELECT id, title FROM items WHERE account_id = ? AND type = 'person' AND lower(trim(title)) "
    "= lower(trim(?)) ORDER BY seq LIMIT 1";
// `rows` new items in one statement, kInsertItemColumns values each.
inline constexpr std::size_t kInsertItemColumns = 28;
inline std::string insert_items(std::size_t rows) {
  return "INSERT INTO items (id, account_id, type, subtype, title, content, status, tags, "
         "due_date, follow_up_date, review_date, focus_date, waiting_since, happens_at, "
         "completed_at, period, snapshot, needs_review, review_note, outcome, definition_of_done, "
         "source_url, source_ref, source_kind, created_at, updated_at, created_by, updated_by) "
         "VALUES " +
         value_rows(rows, kInsertItemColumns);
}
// The same fields over an existing item (update_existing), with a new revision, only when
// one of them differs (no change: no new revision).
inline constexpr const char* kUpdateItem =
    "UPDATE items SET type = ?2, subtype = ?3, title = ?4, content = ?5, status = ?6, tags = ?7, "
    "due_date = ?8, follow_up_date = ?9, review_date = ?10, focus_date = ?11, waiting_since = "
    "?12, happens_at = ?13, completed_at = ?14, period = ?15, snapshot = ?16, needs_review = "
    "?17, review_note = ?18, outcome = ?19, definition_of_done = ?20, source_url = ?21, "
    "source_ref = ?22, source_kind = ?23, updated_at = ?24, updated_by = ?25, revision = "
    "revision + 1 WHERE id = ?1 "
    "AND (type IS NOT ?2 OR subtype IS NOT ?3 OR title IS NOT ?4 OR content IS NOT ?5 "
    "OR status IS NOT ?6 OR tags IS NOT ?7 OR due_date IS NOT ?8 OR follow_up_date IS "
    "NOT ?9 OR review_date IS NOT ?10 OR focus_date IS NOT ?11 OR waiting_since IS "
    "NOT ?12 OR happens_at IS NOT ?13 OR completed_at IS NOT ?14 OR period IS NOT ?15 "
    "OR snapshot IS NOT ?16 OR needs_review IS NOT ?17 OR review_note IS NOT ?18 OR "
    "outcome IS NOT ?19 OR definition_of_done IS NOT ?20 OR source_url IS NOT ?21 OR "
    "source_ref IS NOT ?22 OR source_kind IS NOT ?23)";
inline constexpr const char* kSetReferences =
    "UPDATE items SET project_id = ?, goal_id = ?, origin_id = ? WHERE id = ?";
inline constexpr const char* kLinkPerson =
    "INSERT OR IGNORE INTO item_people (item_id, person_id, role, created_at) VALUES (?, ?, ?, ?)";
inline constexpr const char* kInsertNote =
    "INSERT INTO notes (id, account_id, item_id, content, created_at, created_by, updated_at, "
    "updated_by, revision) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kInsertEvent =
    "INSERT INTO events (id, account_id, item_id, kind, field, from_value, to_value, note, at, "
    "actor) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kInsertRelation =
    "INSERT OR IGNORE INTO relations (id, account_id, from_id, to_id, kind, created_at) VALUES "
    "(?, ?, ?, ?, ?, ?)";

// Idempotency records.
inline constexpr const char* kFindKey =
    "SELECT request_hash, state, status, answer, created_ms FROM idempotency_keys WHERE "
    "account_id = ? AND route = ? AND key = ?";
inline constexpr const char* kClaimKey =
    "INSERT INTO idempotency_keys (account_id, route, key, request_hash, state, created_ms) "
    "VALUES (?, ?, ?, ?, 'running', ?) ON CONFLICT (account_id, route, key) DO UPDATE SET "
    "request_hash = excluded.request_hash, state = 'running', status = NULL, answer = NULL, "
    "created_ms = excluded.created_ms";
inline constexpr const char* kFinishKey =
    "UPDATE idempotency_keys SET state = 'done', status = ?, answer = ? WHERE account_id = ? AND "
    "route = ? AND key = ?";
inline constexpr const char* kDropOldKeys =
    "DELETE FROM idempotency_keys WHERE account_id = ? AND state = 'done' AND created_ms < ?";
inline constexpr const char* kDropKey =
    "DELETE FROM idempotency_keys WHERE account_id = ? AND route = ? AND key = ? AND state = "
    "'running'";

}  // namespace orvane::service::transfer_sql

#pragma once
// The items area's SQL, named, next to each other. Queries that take a list of values
// or a column name are built by the functions below from fixed parts only; nothing
// from a request ever becomes SQL text.
#include <string>
#include <string_view>

namespace orvane::service::items_sql {

// The item columns come from item_columns() (items/item.h): "SELECT {cols} ..." below.
std::string with_columns(std::string_view sql_after_columns);

inline constexpr std::string_view kLoad = " FROM items i WHERE i.id = ? AND i.account_id = ?";

inline constexpr const char* kAddEvent =
    "INSERT INTO events (id, account_id, item_id, kind, field, from_value, to_value, note, at, "
    "actor) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kTouch =
    "UPDATE items SET revision = revision + 1, updated_at = ?, updated_by = ? WHERE id = ? AND "
    "account_id = ?";
inline constexpr const char* kSetStatus =
    "UPDATE items SET status = ?, completed_at = ? WHERE id = ? AND account_id = ?";
inline constexpr const char* kResetRevision = "UPDATE items SET revision = 1 WHERE id = ?";
inline constexpr const char* kInsertItem =
    "INSERT INTO items (id, account_id, type, subtype, title, content, status, tags, due_date, "
    "follow_up_date, review_date, focus_date, waiting_since, happens_at, completed_at, "
    "project_id, goal_id, needs_review, review_note, outcome, definition_of_done, source_url, "
    "source_kind, origin_id, created_at, updated_at, created_by, updated_by) VALUES "
    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// `column` is a name from the rules' fixed list of editable fields.
std::string update_column(std::string_view column);
inline constexpr const char* kMove =
    "UPDATE items SET type = ?, status = ? WHERE id = ? AND account_id = ?";
inline constexpr const char* kSetFollowUp = "UPDATE items SET follow_up_date = ? WHERE id = ?";

inline constexpr const char* kLinkPerson =
    "INSERT OR IGNORE INTO item_people (item_id, person_id, role, created_at) VALUES (?, ?, ?, ?)";
inline constexpr const char* kUnlinkPerson =
    "DELETE FROM item_people WHERE item_id = ? AND person_id = ? AND role = ?";

inline constexpr const char* kFindRelation =
    "SELECT id FROM relations WHERE from_id = ? AND to_id = ? AND kind = ?";
inline constexpr const char* kInsertRelation =
    "INSERT INTO relations (id, account_id, from_id, to_id, kind, created_at) VALUES (?, ?, ?, ?, "
    "?, ?)";
inline constexpr const char* kRelationOfItem =
    "SELECT from_id, to_id, kind FROM relations WHERE id = ? AND account_id = ? AND (from_id = "
    "?3 OR to_id = ?3)";
inline constexpr const char* kDeleteRelation = "DELETE FROM relations WHERE id = ?";
// Open items that `?1` depends on; the closed statuses follow as ?2….
std::string blockers(std::size_t closed_count);
inline constexpr const char* kDependents =
    "SELECT i.id, i.title, i.status FROM relations r JOIN items i ON i.id = r.from_id WHERE "
    "r.to_id = ? AND r.kind = 'depends_on' AND r.account_id = ? ORDER BY r.seq";

inline constexpr const char* kEvent =
    "SELECT kind, field, from_value, to_value, seq FROM events WHERE id = ? AND item_id = ? AND "
    "account_id = ?";
inline constexpr const char* kLaterChangeOfField =
    "SELECT 1 FROM events WHERE item_id = ? AND seq > ? AND field = ? LIMIT 1";
inline constexpr const char* kMarkLastEventAsCorrection =
    "UPDATE events SET note = ? WHERE seq = (SELECT max(seq) FROM events WHERE item_id = ?)";

inline constexpr const char* kInsertNote =
    "INSERT INTO notes (id, account_id, item_id, content, created_at, created_by, updated_at, "
    "updated_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kNote =
    "SELECT revision, content FROM notes WHERE id = ? AND item_id = ? AND account_id = ?";
inline constexpr const char* kUpdateNote =
    "UPDATE notes SET content = ?, revision = revision + 1, updated_at = ?, updated_by = ? "
    "WHERE id = ?";

// Row extras for a page of items (ids as ?1…?n).
std::string row_people(std::size_t rows);
std::string row_blocked(std::size_t rows, std::size_t closed_count);
// The best open next action of each project among ?2…: one query for the whole page.
std::string next_actions_of_projects(std::size_t projects);
std::string person_counts(std::size_t people);

// The item page.
inline constexpr const char* kRelationsOfItem =
    "SELECT r.id, r.kind, r.from_id, r.to_id, f.title, t.title, f.status, t.status, "
    "r.created_at FROM relations r JOIN items f ON f.id = r.from_id JOIN items t ON t.id = "
    "r.to_id WHERE (r.from_id = ?1 OR r.to_id = ?1) AND r.account_id = ?2 ORDER BY r.seq";
inline constexpr const char* kEventsOfItem =
    "SELECT id, kind, field, from_value, to_value, note, at, actor FROM events WHERE item_id "
    "= ? AND account_id = ? ORDER BY seq DESC";
inline constexpr const char* kNotesOfItem =
    "SELECT id, item_id, content, created_at, created_by, updated_at, updated_by, revision "
    "FROM notes WHERE item_id = ? AND account_id = ? ORDER BY seq";
inline constexpr const char* kWorkOfProject =
    "SELECT i.id, i.title, i.type, i.follow_up_date FROM items i WHERE i.account_id = ?1 AND "
    "((i.type = 'action' AND i.status = 'open') OR (i.type = 'waiting' AND i.status = "
    "'waiting')) AND (i.project_id = ?2 OR i.goal_id = ?2 OR i.id IN (SELECT from_id FROM "
    "relations WHERE to_id = ?2 AND kind = 'part_of')) ORDER BY (i.focus_date IS NULL), "
    "i.focus_date, (i.due_date IS NULL), i.due_date, i.seq";

// Directories.
inline constexpr const char* kCounts =
    "SELECT "
    " (SELECT count(*) FROM items WHERE account_id = ?1 AND type = 'action' AND status = 'open'),"
    " (SELECT count(*) FROM items WHERE account_id = ?1 AND type = 'waiting' AND status = "
    "'waiting'),"
    " (SELECT count(*) FROM items WHERE account_id = ?1 AND type = 'someday' AND status = "
    "'someday')";
// Tags in use in an account, optionally for some types (?2…).
std::string tags_in_use(std::size_t types);

// Search: candidates straight from the indexes, newest first, title matches from the
// index of titles alone and all matches from the whole one, each stopping at the limit.
inline constexpr const char* kSearchTitles =
    "SELECT rowid FROM items_title_fts WHERE items_title_fts MATCH ? ORDER BY rowid DESC LIMIT ?";
inline constexpr const char* kSearchAll =
    "SELECT rowid FROM items_fts WHERE items_fts MATCH ? ORDER BY rowid DESC LIMIT ?";
// The first term of the search index at or after a text (the index's vocabulary in its
// 'instance' form, which does not read a term's every document before returning it).
inline constexpr const char* kTermAtOrAfter =
    "SELECT term FROM items_fts_terms WHERE term >= ? LIMIT 1";
// Hands over SQLite's FTS5 interface (its tokenizers).
inline constexpr const char* kFts5Api = "SELECT fts5(?1)";

}  // namespace orvane::service::items_sql

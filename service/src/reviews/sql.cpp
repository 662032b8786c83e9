/*
 * Composes the longer review queries as text; nothing here runs them. Functions without a
 * parameter build their statement on the first call, keep it in a local static and hand out a
 * reference to that same string from then on. Most texts pass through select_items, and what they
 * give it starts either with the FROM clause or with a comma and one extra column to read after
 * the item's own. Placeholders are numbered, so one bound value can serve several places in a
 * statement.
 */
#include "reviews/sql.h"

#include "items/item.h"
#include "items/vocabulary.h"

namespace orvane::service::reviews_sql {

// Built anew on each call because the text depends on the count. A count of 3 gives "?2,?3,?4"; a
// count of 0 gives "IN ()", which SQLite accepts and which matches no row. There is no ORDER BY,
// so a caller must not expect the rows in the order of its ids.
std::string items_by_ids(std::size_t count) {
  std::string ids;
  for (std::size_t k = 0; k < count; ++k) ids += (k ? ",?" : "?") + std::to_string(k + 2);
  return select_items(" FROM items i WHERE i.account_id = ?1 AND i.id IN (" + ids + ")");
}

// An item with several open blockers still gives one row, through GROUP BY. SQLite takes a bare
// column such as t.title from the row that holds the minimum when a query has a single min(), so
// the title belongs to the lowest r.seq; a second min() or max() would undo that.
const std::string& blocked_items() {
  static const std::string sql = select_items(
      ", t.title FROM relations r JOIN items i ON i.id = r.from_id JOIN items t ON t.id = r.to_id "
      "WHERE r.account_id = ?1 AND r.kind = 'depends_on' AND i.type IN ('action', 'waiting', "
      "'project') AND i.status NOT IN (" +
      closed_statuses_sql() + ") AND t.status NOT IN (" + closed_statuses_sql() +
      ") GROUP BY i.id ORDER BY min(r.seq) LIMIT ?2");
  return sql;
}

// The seq after updated_at settles ties, so the limit cuts at the same place on each run.
const std::string& stalled_actions() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'action' AND i.updated_at < ?2 "
      "AND i.status = 'open' ORDER BY i.updated_at, i.seq LIMIT ?3");
  return sql;
}

// The test for someone responsible is needed twice: as a column for the caller and as a filter. A
// row where has_owner is 1 can therefore only be here for its missing follow-up date.
const std::string& incomplete_waiting() {
  static const std::string sql = select_items(
      ", EXISTS (SELECT 1 FROM item_people ip WHERE ip.item_id = i.id AND ip.role = "
      "'responsible') AS has_owner FROM items i WHERE i.account_id = ?1 AND i.type = 'waiting' "
      "AND i.status = 'waiting' AND (i.follow_up_date IS NULL OR NOT EXISTS (SELECT 1 FROM "
      "item_people ip WHERE ip.item_id = i.id AND ip.role = 'responsible')) ORDER BY i.seq "
      "LIMIT ?2");
  return sql;
}

// An outcome that is NULL, empty or only spaces counts as none. In the relation the meeting is the
// to_id side, so the item that came out of it is on the from_id side.
const std::string& meetings_without_outcome() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'meeting' AND i.happens_at >= ?2 AND "
      "i.happens_at < ?3 AND i.status NOT IN ('cancelled', 'suggested') AND "
      "coalesce(trim(i.outcome), '') = '' AND NOT EXISTS (SELECT 1 FROM relations r WHERE "
      "r.to_id = i.id AND r.kind = 'originated_from') ORDER BY i.happens_at, i.seq");
  return sql;
}

const std::string& open_agendas() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'agenda' AND i.status = 'open' "
      "ORDER BY i.created_at, i.seq LIMIT ?2");
  return sql;
}

// Goes from the meetings to their people, then to whatever else those people are linked to, and
// keeps the open agendas. The account is checked on both the meeting and the agenda, and the limit
// counts rows, not distinct agendas.
const std::string& agendas_of_meeting_people() {
  static const std::string sql = select_items(
      ", p.title FROM items m JOIN item_people mp ON mp.item_id = m.id JOIN items p ON p.id = "
      "mp.person_id JOIN item_people ap ON ap.person_id = mp.person_id JOIN items i ON i.id = "
      "ap.item_id WHERE m.account_id = ?1 AND m.type = 'meeting' AND m.happens_at >= ?2 AND "
      "m.happens_at < ?3 AND m.status NOT IN ('cancelled', 'suggested') AND i.type = 'agenda' "
      "AND i.status = 'open' AND i.account_id = ?1 ORDER BY i.created_at, i.seq, p.title LIMIT "
      "400");
  return sql;
}

const std::string& someday_items() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'someday'"
      "AND i.status = 'someday' ORDER BY i.updated_at, i.seq LIMIT ?2");
  return sql;
}

// Each date is read in its own index order and only as far as the limit, then the
// earliest date of each item decides its place.
const std::string& upcoming() {
  // Shared by the due date and focus date branches below. The column names carry no alias because
  // those subqueries read from items alone.
  static const std::string open =
      " AND type NOT IN ('capture', 'review', 'someday') AND "
      "status NOT IN (" +
      closed_statuses_sql() + ", 'suggested')";
  // Each branch sits in its own SELECT because SQLite allows no ORDER BY or LIMIT on a single
  // member of a UNION. Cutting each at ?4 loses nothing: whatever precedes an item in its branch
  // also precedes it in the final order. An item due on the 12th with focus on the 10th comes out
  // once, placed at the 10th.
  static const std::string sql = select_items(
      " FROM items i JOIN (SELECT seq, min(d) AS d FROM ("
      "SELECT * FROM (SELECT seq, due_date AS d FROM items WHERE account_id = ?1 AND due_date "
      "BETWEEN ?2 AND ?3" +
      open +
      " ORDER BY due_date, seq LIMIT ?4) "
      "UNION ALL SELECT * FROM (SELECT seq, focus_date FROM items WHERE account_id = ?1 AND "
      "focus_date BETWEEN ?2 AND ?3" +
      open +
      " ORDER BY focus_date, seq LIMIT ?4) "
      "UNION ALL SELECT * FROM (SELECT seq, follow_up_date FROM items WHERE account_id = ?1 AND "
      "type = 'waiting' AND (follow_up_date IS NULL) = 0 AND follow_up_date BETWEEN ?2 AND ?3 "
      "AND status = 'waiting' ORDER BY follow_up_date, seq LIMIT ?4) "
      "UNION ALL SELECT * FROM (SELECT seq, review_date FROM items WHERE account_id = ?1 AND "
      "type IN ('goal', 'project') AND status = 'active' AND review_date BETWEEN ?2 AND ?3 "
      "ORDER BY review_date, seq LIMIT ?4)) GROUP BY seq) u ON i.seq = u.seq "
      "ORDER BY u.d, i.seq LIMIT ?4");
  return sql;
}

// By the goal's index: most items have no goal, which makes the planner think a goal
// matches most items and read them all.
const std::string& goal_progress() {
  // Summing a condition counts the rows where it holds, and coalesce turns the NULL of a goal
  // without items into 0. Items closed outside the period count in neither column. INDEXED BY
  // makes the statement fail to prepare if items_by_goal is dropped or renamed.
  static const std::string sql =
      "SELECT coalesce(sum(status IN (" + closed_statuses_sql() +
      ") AND completed_at >= ?3 AND completed_at < ?4), 0), coalesce(sum(status NOT IN (" +
      closed_statuses_sql() +
      ")), 0) FROM items INDEXED BY items_by_goal WHERE goal_id = ?2 AND account_id = ?1";
  return sql;
}

// Only follow-ups inside the period count towards the two, so an item chased once before it and
// once within it is left out.
const std::string& chased_waiting() {
  static const std::string sql = select_items(
      ", count(*) FROM events e JOIN items i ON i.id = e.item_id WHERE e.account_id = ?1 AND "
      "e.at >= ?2 AND e.at < ?3 AND e.kind = 'follow_up' AND i.type = 'waiting' AND i.status = "
      "'waiting' GROUP BY i.id HAVING count(*) >= 2 ORDER BY count(*) DESC, i.seq LIMIT 100");
  return sql;
}

const std::string& projects_to_decide() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'project' AND i.status IN "
      "('active', 'paused') ORDER BY i.updated_at, i.seq LIMIT ?2");
  return sql;
}

}  // namespace orvane::service::reviews_sql

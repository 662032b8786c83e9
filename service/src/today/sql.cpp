/*
 * Supplies the SELECT statements for the day's lists and for the focus limit. Each function builds
 * its text once, in a static local on the first call, and returns a reference that stays valid
 * afterwards. The lists hand select_items the part after the item columns, which is why those
 * texts start with " FROM" or with a comma and more columns. Closed statuses are spliced in as
 * text, while the account, dates and limits are bound by number.
 */
#include "today/sql.h"

#include "items/item.h"
#include "items/vocabulary.h"

namespace orvane::service::today_sql {

// `i.due_date IS NULL` is 0 for a dated item and 1 for an undated one, so undated items sort last;
// seq settles ties.
const std::string& focus_of_day() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.focus_date = ?2 AND i.type <> 'review' "
      "AND i.status NOT IN (" +
      closed_statuses_sql() + ") ORDER BY (i.due_date IS NULL), i.due_date, i.seq LIMIT 200");
  return sql;
}

// Repeats the type and status conditions of focus_of_day. Change both together, or the limit
// counts items the list does not show.
const std::string& focus_count() {
  static const std::string sql =
      "SELECT count(*) FROM items i WHERE i.account_id = ?1 AND i.focus_date = ?2 AND i.id <> ?3 "
      "AND i.type <> 'review' AND i.status NOT IN (" +
      closed_statuses_sql() + ")";
  return sql;
}

// closed_statuses_sql() is a bare comma-separated list, so another status can be appended inside
// the parentheses. A null due_date fails `<=` and drops out.
const std::string& due_by() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.due_date <= ?2 AND i.status NOT IN (" +
      closed_statuses_sql() +
      ", 'suggested') AND i.type NOT IN ('someday', 'capture', 'review') "
      "ORDER BY i.due_date DESC, i.seq DESC LIMIT ?3");
  return sql;
}

const std::string& follow_ups_by() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'waiting' AND "
      "(i.follow_up_date IS NULL) = 0 AND i.follow_up_date <= ?2 AND i.status = 'waiting' "
      "ORDER BY i.follow_up_date DESC, i.seq DESC LIMIT ?3");
  return sql;
}

// The end is exclusive: a meeting exactly at ?3 falls into the next range. Suggested meetings are
// left out too.
const std::string& meetings_between() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'meeting' AND i.happens_at >= ?2 "
      "AND i.happens_at < ?3 AND i.status NOT IN ('cancelled', 'suggested') "
      "ORDER BY i.happens_at, i.seq");
  return sql;
}

const std::string& active_goals() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'goal' AND i.status = 'active' "
      "ORDER BY (i.review_date IS NULL), i.review_date, i.seq LIMIT 200");
  return sql;
}

// A project's own items are found through the project index: with statistics of a large
// account the planner prefers the type/status index and walks every open action per project.
const std::string& active_projects_with_signals() {
  // An action counts as the project's own through project_id or through a 'part_of' relation. The
  // follow-up test is strict: with ?2 = 2024-05-10, one set for the 9th shows and one for the 10th
  // does not.
  static const std::string sql = select_items(
      ", EXISTS (SELECT 1 FROM items a INDEXED BY items_by_project WHERE a.project_id = i.id AND "
      "a.type = 'action' AND "
      "a.status = 'open') OR EXISTS (SELECT 1 FROM relations r JOIN items a ON a.id = r.from_id "
      "WHERE r.to_id = i.id AND r.kind = 'part_of' AND a.type = 'action' AND a.status = 'open'), "
      "(SELECT w.title FROM items w INDEXED BY items_by_project WHERE w.project_id = i.id AND "
      "w.type = 'waiting' AND "
      "w.status = 'waiting' AND w.follow_up_date < ?2 ORDER BY w.follow_up_date, w.seq LIMIT 1), "
      "(SELECT t.title FROM relations r JOIN items t ON t.id = r.to_id WHERE r.from_id = i.id AND "
      "r.kind = 'depends_on' AND t.status NOT IN (" +
      closed_statuses_sql() +
      ") ORDER BY r.seq LIMIT 1) "
      "FROM items i WHERE i.account_id = ?1 AND i.type = 'project' AND i.status = 'active' "
      "ORDER BY (i.due_date IS NULL), i.due_date, i.seq LIMIT 500");
  return sql;
}

// With ?4 = 2 the first test passes alone; otherwise (?4 = 1) must equal the worklog test, 1 = 1
// or 0 = 0. `IS` matters: for a null source_kind it yields 0, where `=` would yield null and lose
// the row when ?4 = 0.
const std::string& closed_between() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.completed_at >= ?2 AND i.completed_at < ?3 "
      "AND i.type NOT IN ('capture', 'review') AND i.status IN (" +
      closed_statuses_sql() +
      ") AND (?4 = 2 OR (?4 = 1) = (i.source_kind IS 'worklog')) "
      "ORDER BY i.completed_at DESC, i.seq DESC LIMIT ?5");
  return sql;
}

const std::string& review_of_period() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'review' AND i.subtype = ?2 AND "
      "i.period = ?3 AND i.status <> 'cancelled' ORDER BY i.seq LIMIT 1");
  return sql;
}

const std::string& inbox_captures() {
  static const std::string sql = select_items(
      " FROM items i WHERE i.account_id = ?1 AND i.type = 'capture' AND i.status = 'inbox' "
      "ORDER BY i.created_at, i.seq LIMIT 200");
  return sql;
}

// Each date by its own index (an OR of the three reads every waiting-for; so does the
// status index the planner picks for the follow-ups).
const std::string& set_for_day() {
  static const std::string open = " AND type NOT IN ('capture', 'review') AND status NOT IN (" +
                                  closed_statuses_sql() + ", 'suggested')";
  // UNION drops duplicate seqs, so an item both focused on and due on ?2 is listed once.
  static const std::string sql = select_items(
      " FROM items i WHERE i.seq IN (SELECT seq FROM items WHERE account_id = ?1 AND focus_date = "
      "?2" +
      open + " UNION SELECT seq FROM items WHERE account_id = ?1 AND due_date = ?2" + open +
      " UNION SELECT seq FROM items INDEXED BY items_list_follow_up WHERE account_id = ?1 AND "
      "type = 'waiting' AND "
      "(follow_up_date IS NULL) = 0 AND follow_up_date = ?2 AND status = 'waiting') "
      "ORDER BY (i.due_date IS NULL), i.due_date, i.seq LIMIT 200");
  return sql;
}

}  // namespace orvane::service::today_sql

#include "items/sql.h"

#include "items/item.h"
#include "store/database.h"

namespace orvane::service::items_sql {

std::string with_columns(std::string_view rest) {
  return "SELECT " + item_columns() + std::string(rest);
}

std::string update_column(std::string_view column) {
  return "UPDATE items SET " + std::string(column) + " = ? WHERE id = ? AND account_id = ?";
}

std::string blockers(std::size_t closed_count) {
  return "SELECT i.id, i.title, i.status FROM relations r JOIN items i ON i.id = r.to_id WHERE "
         "r.from_id = ? AND r.kind = 'depends_on' AND i.status NOT IN (" +
         placeholders(closed_count) + ") ORDER BY r.seq";
}

std::string row_people(std::size_t rows) {
  return "SELECT ip.item_id, ip.person_id, p.title, ip.role FROM item_people ip JOIN items p ON "
         "p.id = ip.person_id WHERE ip.item_id IN (" +
         placeholders(rows) + ") ORDER BY ip.rowid";
}

std::string row_blocked(std::size_t rows, std::size_t closed_count) {
  return "SELECT DISTINCT r.from_id FROM relations r JOIN items t ON t.id = r.to_id WHERE "
         "r.kind = 'depends_on' AND r.from_id IN (" +
         placeholders(rows) + ") AND t.status NOT IN (" + placeholders(closed_count) + ")";
}

std::string next_actions_of_projects(std::size_t projects) {
  // Each candidate once per project it belongs to (by project_id or a part_of
  // relation), ranked within the project the way the project page orders them.
  // ?1 is the account; the ids are ?2… in both lists. CROSS JOIN keeps the candidates
  // first: led by the account's open actions instead, the query reads every one of them.
  std::string ids;
  for (std::size_t k = 0; k < projects; ++k) ids += (k ? ",?" : "?") + std::to_string(k + 2);
  return "SELECT project, id, title FROM (SELECT c.project, i.id, i.title, row_number() OVER ("
         "PARTITION BY c.project ORDER BY (i.focus_date IS NULL), i.focus_date, "
         "(i.due_date IS NULL), i.due_date, i.seq) AS n FROM (SELECT project_id AS project, id "
         "FROM items WHERE project_id IN (" +
         ids +
         ") UNION SELECT to_id, from_id FROM relations "
         "WHERE to_id IN (" +
         ids +
         ") AND kind = 'part_of') c CROSS JOIN items i ON i.id = c.id "
         "WHERE i.account_id = ?1 AND i.type = 'action' AND i.status = 'open') WHERE n = 1";
}

std::string person_counts(std::size_t people) {
  return "SELECT person_id, waiting, agenda FROM person_counts WHERE person_id IN (" +
         placeholders(people) + ")";
}

std::string tags_in_use(std::size_t types) {
  std::string sql = "SELECT DISTINCT tag FROM tag_uses WHERE account_id = ? AND uses > 0";
  if (types) sql += " AND type IN (" + placeholders(types) + ")";
  return sql;
}

}  // namespace orvane::service::items_sql

/*
 * Builds the people queries whose text depends on the item columns or on how many values they
 * filter by. Callers bind in the order the marks appear: person, account, roles, closed statuses.
 * A count of zero leaves its clause out.
 */
#include "people/sql.h"

#include "items/item.h"
#include "store/database.h"

namespace orvane::service::people_sql {

std::string linked_items(std::string_view condition, std::size_t roles, std::size_t closed,
                         std::string_view order) {
  // The join yields one row per link, so without DISTINCT an item naming the person as both
  // `involved` and `responsible` would be listed twice.
  std::string sql = "SELECT DISTINCT " + item_columns() +
                    " FROM items i JOIN item_people ip ON ip.item_id = i.id WHERE ip.person_id = ?"
                    " AND i.account_id = ? AND " +
                    std::string(condition);
  if (roles) sql += " AND ip.role IN (" + placeholders(roles) + ")";
  if (closed) sql += " AND i.status NOT IN (" + placeholders(closed) + ")";
  return sql + " ORDER BY " + std::string(order);
}

std::string directory() {
  return "SELECT " + item_columns() +
         " FROM items i WHERE i.account_id = ? AND i.type = 'person' ORDER BY i.title COLLATE pt, "
         "i.seq";
}

}  // namespace orvane::service::people_sql

/*
 * Builds the lookup that finds an account's open captures by text key, joining the stored keys to
 * their items.
 */
#include "captures/sql.h"

#include "items/item.h"

namespace orvane::service::captures_sql {

std::string open_capture_with_key() {
  return "SELECT " + item_columns() +
         " FROM capture_keys k JOIN items i ON i.id = k.item_id WHERE k.account_id = ? AND "
         "k.text_key = ? AND i.type = 'capture' AND i.status IN ('inbox', 'suggested') "
         "ORDER BY i.seq";
}

}  // namespace orvane::service::captures_sql

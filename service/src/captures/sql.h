#pragma once
// The captures area's SQL, named, next to each other.
#include <string>

namespace orvane::service::captures_sql {

// The open captures of the account (?1) whose text folded to the key (?2) when they came
// in, oldest first, with the item columns of items/item.h.
std::string open_capture_with_key();
inline constexpr const char* kAddCaptureKey =
    "INSERT OR REPLACE INTO capture_keys (item_id, account_id, text_key) VALUES (?, ?, ?)";
// The people a capture may name: everyone in the account not archived. No ORDER BY: with
// one, SQLite walks the whole table in row order rather than sort a few hundred rows.
inline constexpr const char* kPeopleNames =
    "SELECT id, title FROM items WHERE account_id = ? AND type = 'person' AND status IN "
    "('active', 'suggested')";

}  // namespace orvane::service::captures_sql

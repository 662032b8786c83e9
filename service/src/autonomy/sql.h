/*
 * Reads all of an account's rules or a single one, and writes one.
 */
#pragma once
// Named queries of autonomy rules.
namespace orvane::service::autonomy_sql {

inline constexpr const char* kRules =
    "SELECT operation, allowed, note FROM autonomy_rules WHERE account_id = ?";
inline constexpr const char* kRule =
    "SELECT allowed, note FROM autonomy_rules WHERE account_id = ? AND operation = ?";
// Needs a unique key on account and operation; saving the same pair again overwrites its row
// instead of adding another.
inline constexpr const char* kSave =
    "INSERT INTO autonomy_rules (account_id, operation, allowed, note, updated_at) "
    "VALUES (?, ?, ?, ?, ?) ON CONFLICT (account_id, operation) DO UPDATE SET "
    "allowed = excluded.allowed, note = excluded.note, updated_at = excluded.updated_at";

}  // namespace orvane::service::autonomy_sql

/*
 * Reads and changes rows of the agents table. The SELECTs return the same ten columns in the same
 * order, so a change to one column list belongs in all of them. Lookups by key hash or bare id
 * skip revoked agents; the two that take an account still return them.
 */
#pragma once
// Named queries of agent credentials.
namespace orvane::service::agents_sql {

inline constexpr const char* kList =
    "SELECT id, account_id, name, auth_type, perm_gtd, perm_export, perm_import, "
    "perm_autonomy, created_at, revoked_at FROM agents WHERE account_id = ? "
    "ORDER BY created_at, id";
inline constexpr const char* kOne =
    "SELECT id, account_id, name, auth_type, perm_gtd, perm_export, perm_import, "
    "perm_autonomy, created_at, revoked_at FROM agents WHERE id = ? AND account_id = ?";
inline constexpr const char* kByKey =
    "SELECT id, account_id, name, auth_type, perm_gtd, perm_export, perm_import, "
    "perm_autonomy, created_at, revoked_at FROM agents WHERE key_hash = ? AND revoked_at IS NULL";
inline constexpr const char* kById =
    "SELECT id, account_id, name, auth_type, perm_gtd, perm_export, perm_import, "
    "perm_autonomy, created_at, revoked_at FROM agents WHERE id = ? AND revoked_at IS NULL";
inline constexpr const char* kInsert =
    "INSERT INTO agents (id, account_id, name, auth_type, perm_gtd, perm_export, perm_import, "
    "perm_autonomy, key_hash, client_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Binds the new hash first, then id and account. Connections and revoked agents match no row.
inline constexpr const char* kSetKey =
    "UPDATE agents SET key_hash = ? WHERE id = ? AND account_id = ? AND auth_type = 'api_key' "
    "AND revoked_at IS NULL";
// Clears the hash along with setting the date. A second revocation matches no row, so the first
// date stays.
inline constexpr const char* kRevoke =
    "UPDATE agents SET revoked_at = ?, key_hash = NULL WHERE id = ? AND account_id = ? AND "
    "revoked_at IS NULL";
inline constexpr const char* kDelete =
    "DELETE FROM agents WHERE id = ? AND account_id = ? AND auth_type = 'api_key'";

}  // namespace orvane::service::agents_sql

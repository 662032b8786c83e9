#pragma once
// The account area's SQL, named, next to each other.
namespace orvane::service::account_sql {

inline constexpr const char* kLoad =
    "SELECT id, email, name, locale, timezone FROM accounts WHERE id = ?";
inline constexpr const char* kUpdateProfile =
    "UPDATE accounts SET name = ?, timezone = ?, locale = ?, updated_at = ? WHERE id = ?";

}  // namespace orvane::service::account_sql

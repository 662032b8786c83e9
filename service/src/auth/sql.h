#pragma once
// The sign-in area's SQL, named, next to each other.
namespace orvane::service::auth_sql {

// Codes never used, asked for by one e-mail address or one client since a time.
inline constexpr const char* kOpenChallengesForEmail =
    "SELECT count(*) FROM challenges WHERE email = ? AND created_ms > ? AND used_ms IS NULL";
inline constexpr const char* kOpenChallengesForClient =
    "SELECT count(*) FROM challenges WHERE remote = ? AND created_ms > ? AND used_ms IS NULL";
inline constexpr const char* kForgetOldChallenges = "DELETE FROM challenges WHERE created_ms < ?";
inline constexpr const char* kInsertChallenge =
    "INSERT INTO challenges (id, email, locale, code_hash, created_ms, expires_ms, remote) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kChallenge =
    "SELECT email, locale, code_hash, expires_ms, used_ms, failed_attempts FROM challenges "
    "WHERE id = ?";
inline constexpr const char* kCountFailedAttempt =
    "UPDATE challenges SET failed_attempts = failed_attempts + 1 WHERE id = ?";
// No code kept, no attempts left; the row stays for the limits.
inline constexpr const char* kWithdrawChallenge =
    "UPDATE challenges SET code_hash = '', failed_attempts = ? WHERE id = ?";
inline constexpr const char* kUseChallenge = "UPDATE challenges SET used_ms = ? WHERE id = ?";

inline constexpr const char* kAccountByEmail = "SELECT id FROM accounts WHERE email = ?";
inline constexpr const char* kInsertAccount =
    "INSERT INTO accounts (id, email, name, locale, timezone, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";

inline constexpr const char* kForgetExpiredSessions = "DELETE FROM sessions WHERE expires_ms < ?";
inline constexpr const char* kInsertSession =
    "INSERT INTO sessions (token_hash, account_id, created_ms, expires_ms) VALUES (?, ?, ?, ?)";
inline constexpr const char* kSessionAccount =
    "SELECT account_id FROM sessions WHERE token_hash = ? AND expires_ms > ?";
inline constexpr const char* kDeleteSession = "DELETE FROM sessions WHERE token_hash = ?";

}  // namespace orvane::service::auth_sql

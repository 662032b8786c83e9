/*
 * Holds the SQL for a grant's way from client to request, code and tokens, and for its end.
 * Parameters are bound by position and columns read by index, so changing an order here means
 * changing the callers too. Times in expires_ms are epoch milliseconds.
 */
#pragma once
// Named queries of the assistants' authorisation server.
namespace orvane::service::assistants_sql {

inline constexpr const char* kInsertClient =
    "INSERT INTO oauth_clients (client_id, name, redirect_uris, created_at) VALUES (?, ?, ?, ?)";
inline constexpr const char* kClient =
    "SELECT name, redirect_uris FROM oauth_clients WHERE client_id = ?";
inline constexpr const char* kInsertRequest =
    "INSERT INTO oauth_requests (id, account_id, client_id, redirect_uri, code_challenge, state, "
    "scope, expires_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// Test and mark are one statement, so two answers to the same request cannot both get a row.
// RETURNING hands back what the code needs.
inline constexpr const char* kTakeRequest =
    "UPDATE oauth_requests SET used = 1 WHERE id = ? AND account_id = ? AND used = 0 AND "
    "expires_ms > ? RETURNING client_id, redirect_uri, code_challenge, state, scope";
inline constexpr const char* kInsertCode =
    "INSERT INTO oauth_codes (code_hash, agent_id, client_id, redirect_uri, code_challenge, "
    "scope, expires_ms) VALUES (?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* kCode =
    "SELECT agent_id, client_id, redirect_uri, code_challenge, scope, expires_ms, used FROM "
    "oauth_codes WHERE code_hash = ?";
inline constexpr const char* kUseCode = "UPDATE oauth_codes SET used = 1 WHERE code_hash = ?";
inline constexpr const char* kInsertToken =
    "INSERT INTO oauth_tokens (token_hash, kind, agent_id, client_id, scope, expires_ms) VALUES "
    "(?, ?, ?, ?, ?, ?)";
// Expired and used rows are returned too: the caller needs them to recognise a second use.
inline constexpr const char* kToken =
    "SELECT agent_id, client_id, scope, expires_ms, used FROM oauth_tokens WHERE token_hash = ? "
    "AND kind = ?";
inline constexpr const char* kUseToken = "UPDATE oauth_tokens SET used = 1 WHERE token_hash = ?";
inline constexpr const char* kDropTokens = "DELETE FROM oauth_tokens WHERE agent_id = ?";
inline constexpr const char* kDropExpiredRequests = "DELETE FROM oauth_requests WHERE expires_ms < ?";
inline constexpr const char* kDropExpiredCodes = "DELETE FROM oauth_codes WHERE expires_ms < ?";
inline constexpr const char* kDropExpiredTokens = "DELETE FROM oauth_tokens WHERE expires_ms < ?";
// The NULL test keeps the first revocation time when a grant is ended twice.
inline constexpr const char* kRevokeAgent =
    "UPDATE agents SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL";

}  // namespace orvane::service::assistants_sql

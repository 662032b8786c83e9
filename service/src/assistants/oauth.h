#pragma once
// The authorisation server assistants connect through: dynamic client registration,
// the consent request behind the authorisation endpoint, single-use codes bound to
// client, redirect address and PKCE verifier, and short-lived access tokens with
// rotating refresh tokens. Each consent is an agent connection; revoking it ends its
// tokens.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/agents.h"
#include "store/database.h"
#include "util/error.h"

namespace orvane::service {

// An error in the shape OAuth clients read: {"error": code, "error_description": text}.
struct OAuthError {
  int status = 400;
  std::string error;
  std::string description;
  nlohmann::json to_json() const { return {{"error", error}, {"error_description", description}}; }
};
template <class T>
using OAuthResult = std::expected<T, OAuthError>;

inline constexpr const char* kScopeRead = "orvane:read";
inline constexpr const char* kScopeWrite = "orvane:write";
inline constexpr int kAccessTokenSeconds = 3600;

using Params = std::map<std::string, std::string>;
// "?a=1&b=2" (the leading "?" optional), form-decoded; the first value of a name wins.
Params parse_query(std::string_view query);

// https anywhere, plain http only to this machine's loopback names; no fragment.
bool acceptable_redirect_uri(const std::string& uri);

OAuthResult<nlohmann::json> register_client(Database& db, const nlohmann::json& body);

struct AuthorizationRequest {
  std::string client_id, client_name, redirect_uri, code_challenge, state, scope;
};
// Where a failed request may send the browser back: only once client and redirect
// address are known good.
struct AuthorizationProblem {
  OAuthError error;
  std::optional<std::string> redirect_uri;
  std::string state;
};
std::expected<AuthorizationRequest, AuthorizationProblem> check_authorization(Database& db,
                                                                              const Params& p);
// The address of the error answer to a client's redirect URI.
std::string redirect_with(const std::string& uri, const Params& params);

// The consent page's request, kept for ten minutes until the person decides.
Result<nlohmann::json> prepare_consent(Database& db, const std::string& account_id,
                                       const std::string& authorization);
// The address the browser goes to next: the client's redirect URI with a code (allowed)
// or access_denied.
Result<std::string> finish_consent(Database& db, const std::string& account_id,
                                   const nlohmann::json& body, const std::string& issuer);

OAuthResult<nlohmann::json> exchange_token(Database& db, const nlohmann::json& body);

// The active connection an access token belongs to; nullopt when unknown or expired,
// and when its connection was revoked.
std::optional<Agent> agent_by_access_token(Database& db, const std::string& token);
bool is_access_token(const std::string& token);

}  // namespace orvane::service

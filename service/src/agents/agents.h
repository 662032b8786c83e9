#pragma once
// Agent credentials of an account: API keys made in settings (shown once, kept only as
// a hash) and the connections assistants obtain by consent.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "util/credential.h"
#include "util/error.h"

namespace orvane::service {

struct Agent {
  std::string id, account_id, name, auth_type;
  Permissions permissions;
  std::string created_at;
  std::optional<std::string> revoked_at;
  nlohmann::json to_json() const;
  AgentCredential credential() const { return {id, name, auth_type, permissions}; }
};

// A new secret with the agent it opens; the secret is never stored or shown again.
struct IssuedKey {
  Agent agent;
  std::string token;
};

// Keys carry this prefix so that scanners can recognise a leaked one.
inline constexpr const char* kApiKeyPrefix = "orv_";

nlohmann::json permissions_json(const Permissions& p);
// `permissions` of a request body (missing: read only, nothing else).
Result<Permissions> parse_permissions(const nlohmann::json& value);

std::vector<Agent> list_agents(Database& db, const std::string& account_id);
Result<IssuedKey> create_key(Database& db, const std::string& account_id,
                             const nlohmann::json& body);
Result<IssuedKey> rotate_key(Database& db, const std::string& account_id, const std::string& id);
Result<void> revoke_agent(Database& db, const std::string& account_id, const std::string& id);
Result<void> delete_key(Database& db, const std::string& account_id, const std::string& id);
// The active agent an API key opens.
std::optional<Agent> agent_by_key(Database& db, const std::string& token);
// The agent by id while it is active (assistants' tokens name their agent).
std::optional<Agent> active_agent(Database& db, const std::string& id);
// An assistant's connection, made when the person consents.
Agent create_connection(Database& db, const std::string& account_id, const std::string& name,
                        const std::string& client_id, const Permissions& permissions);

}  // namespace orvane::service

#pragma once
#include "http/app.h"

namespace orvane::service {

// API keys (list, create, rotate, revoke, delete) and the Bearer check of API keys.
void register_agent_routes(App& app);
// The account and agent a Bearer credential acts for, when it is an active API key.
std::optional<Caller> api_key_caller(Database& db, const std::string& token);

}  // namespace orvane::service

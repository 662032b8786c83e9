#pragma once
#include "http/app.h"

namespace orvane::service {

// The authorisation server (metadata, registration, authorisation, consent, tokens) and
// the MCP endpoint at /mcp.
void register_assistant_routes(App& app);
// The account and connection an assistant's access token acts for.
std::optional<Caller> assistant_caller(Database& db, const std::string& token);
bool is_assistant_token(const std::string& token);

}  // namespace orvane::service

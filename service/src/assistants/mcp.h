#pragma once
// The MCP server's protocol: JSON-RPC 2.0 messages (initialize, ping, tools/list,
// tools/call) and the tools, each of which is one call of the service's own REST route
// so that permissions, autonomy rules and record rules are those of the API itself.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "util/error.h"

namespace orvane::service {

struct RestAnswer {
  int status = 200;
  std::string json_text;
};
// Runs an /api/ route as the credential of the request (method, path with query, body).
using RestCall = std::function<Result<RestAnswer>(
    const std::string& method, const std::string& target, const nlohmann::json& body)>;

struct McpSession {
  Database& db;
  std::string account_id;
  RestCall rest;
};

inline constexpr const char* kMcpProtocolVersion = "2025-06-18";
bool supported_mcp_version(const std::string& version);

// The answer to one message; nullopt for a notification or a response (nothing to say).
// The answer is JSON text: a tool's result goes out as the route wrote it.
std::optional<std::string> handle_mcp_message(const nlohmann::json& message, McpSession& session);
// Whether a message can run on a read-only connection (it changes nothing).
bool mcp_reads_only(const nlohmann::json& message);

}  // namespace orvane::service

#pragma once
// The MCP tools: name, description, input schema, the autonomy operation it performs
// (if any), and how its arguments become a call of the REST route.
#include <optional>
#include <string>
#include <vector>

#include "assistants/mcp.h"

namespace orvane::service {

struct McpTool {
  std::string name;
  std::string description;
  nlohmann::json input_schema;
  std::vector<std::string> operations;  // the autonomy rules that govern it
  bool reads = false;
  // The tool's result as JSON text (an object).
  std::function<Result<std::string>(const nlohmann::json& args, const RestCall& rest)> run;
};

const std::vector<McpTool>& mcp_tools();
const McpTool* find_mcp_tool(const std::string& name);

}  // namespace orvane::service

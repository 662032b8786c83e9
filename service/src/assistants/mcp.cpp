/*
 * Answers MCP messages for one session. handle_mcp_message checks the JSON-RPC envelope, drops
 * responses and notifications, and hands requests to initialize, ping, tools/list or tools/call. A
 * tool call finds its entry in the tool table and runs it with the session's RestCall, so a
 * refusal by the route comes back as a JSON-RPC error. Small answers are built as json and dumped,
 * while tool results are joined as text around the route's own JSON.
 */
#include "assistants/mcp.h"

#include "assistants/mcp_tools.h"
#include "autonomy/autonomy.h"
#include "util/json_text.h"

namespace orvane::service {

namespace {

using nlohmann::json;

// JSON-RPC codes: the protocol's own, and one for a call the service refused.
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kRefused = -32000;

// `data` is left out when null. Callers pass a null id when the message's own id could not be
// used.
json error_answer(const json& id, int code, const std::string& message, json data = nullptr) {
  json error = {{"code", code}, {"message", message}};
  if (!data.is_null()) error["data"] = std::move(data);
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}};
}

json result_answer(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json initialize(const json& params) {
  // value() throws on anything but an object, so is_object comes first. A missing or mistyped
  // version becomes "", which is not supported and so selects the default.
  const std::string asked =
      params.is_object() && params.value("protocolVersion", json()).is_string()
          ? params["protocolVersion"].get<std::string>()
          : "";
  // A supported version is echoed: "2025-03-26" gets "2025-03-26" back, while "2024-01-01" gets
  // "2025-06-18".
  return {{"protocolVersion", supported_mcp_version(asked) ? asked : kMcpProtocolVersion},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "orvane"}, {"title", "Orvane"}, {"version", "0.1.10"}}},
          {"instructions",
           "Orvane is the user's GTD system. Follow the autonomy guidance in each tool's "
           "description; operations the user has not allowed are refused."}};
}

json tool_list(McpSession& s) {
  json tools = json::array();
  const auto rules = autonomy_rules(s.db, s.account_id);
  for (const McpTool& t : mcp_tools()) {
    std::string description = t.description;
    // Each operation of the tool that has a rule adds its own paragraph, so update_item can carry
    // two. Tools without operations keep their plain description.
    for (const std::string& op : t.operations) {
      for (const AutonomyRule& r : rules) {
        if (r.operation != op) continue;
        description += "\n\nAutonomy (" + r.operation + "): " +
                       (r.allowed ? "allowed on your own initiative."
                                  : "not allowed on your own initiative; calls are refused.");
        if (!r.note.empty()) description += "\nUser guidance: " + r.note;
      }
    }
    json tool = {{"name", t.name}, {"description", description}, {"inputSchema", t.input_schema}};
    tool["annotations"] = {{"readOnlyHint", t.reads}};
    tools.push_back(std::move(tool));
  }
  return {{"tools", std::move(tools)}};
}

std::string call_tool(const json& id, const json& params, McpSession& s) {
  if (!params.is_object() || !params.value("name", json()).is_string())
    return error_answer(id, kInvalidParams, "tools/call needs params.name.").dump();
  const McpTool* tool = find_mcp_tool(params["name"].get<std::string>());
  if (!tool)
    return error_answer(id, kInvalidParams, "Unknown tool: " + params["name"].get<std::string>())
        .dump();
  const json args = params.value("arguments", json::object());
  if (!args.is_object())
    return error_answer(id, kInvalidParams, "arguments must be an object.").dump();
  // Permissions and autonomy are not checked here; the description only informs the assistant, and
  // a refusal has to come from the route.
  auto result = tool->run(args, s.rest);
  if (!result) {
    const HttpError& e = result.error();
    // Tells wrong arguments from refusals: a 422 becomes -32602 and a 403 becomes -32000, each
    // with the HTTP status in `data`.
    const int code = e.status == 400 || e.status == 422 ? kInvalidParams : kRefused;
    return error_answer(id, code, e.message, {{"status", e.status}}).dump();
  }
  // Written around the route's own JSON text: parsing and printing a large answer again
  // would cost more than the route did.
  std::string& text = *result;
  // structuredContent has to be an object, so another JSON value is wrapped: [1,2] becomes
  // {"result":[1,2]}. The test looks at the first character alone.
  if (text.empty() || text.front() != '{')
    text = json{{"result", json::parse(text, nullptr, false)}}.dump();
  std::string out = R"({"jsonrpc":"2.0","id":)" + id.dump() +
                    R"(,"result":{"content":[{"type":"text","text":)";
  // The text goes in twice, and 64 bytes cover the fixed parts. Escaping may need more, which
  // costs only a reallocation.
  out.reserve(out.size() + 2 * text.size() + 64);
  // First as an escaped string for clients that read text, then unescaped as structuredContent,
  // where it must itself be valid JSON.
  append_json_string(out, text);
  out += R"(}],"structuredContent":)";
  out += text;
  out += R"(,"isError":false}})";
  return out;
}

}  // namespace

bool supported_mcp_version(const std::string& version) {
  return version == "2025-11-25" || version == "2025-06-18" || version == "2025-03-26";
}

bool mcp_reads_only(const json& message) {
  if (!message.is_object()) return true;
  if (message.value("method", "") != "tools/call") return true;
  const json params = message.value("params", json::object());
  const McpTool* tool = params.is_object() && params.value("name", json()).is_string()
                            ? find_mcp_tool(params["name"].get<std::string>())
                            : nullptr;
  // An unknown or unnamed tool counts as reading because call_tool rejects it before any route
  // runs.
  return tool == nullptr || tool->reads;
}

std::optional<std::string> handle_mcp_message(const json& message, McpSession& s) {
  if (!message.is_object() || message.value("jsonrpc", "") != "2.0")
    return error_answer(nullptr, kInvalidRequest, "Expected a JSON-RPC 2.0 message.").dump();
  // Presence is kept apart from the value: a message without id is a notification, but "id": null
  // is refused below.
  const bool has_id = message.contains("id");
  const json id = has_id ? message["id"] : json();
  if (has_id && !id.is_string() && !id.is_number_integer())
    return error_answer(nullptr, kInvalidRequest, "id must be a string or an integer.").dump();
  if (!message.contains("method")) return std::nullopt;  // a response to us: nothing to say
  if (!message["method"].is_string())
    return error_answer(id, kInvalidRequest, "method must be a string.").dump();
  const std::string method = message["method"].get<std::string>();
  // Returns before the dispatch, so even a tools/call without an id runs nothing.
  if (!has_id) return std::nullopt;  // notifications (initialized, cancelled) need no answer
  const json params = message.value("params", json::object());
  if (method == "initialize") return result_answer(id, initialize(params)).dump();
  if (method == "ping") return result_answer(id, json::object()).dump();
  if (method == "tools/list") return result_answer(id, tool_list(s)).dump();
  if (method == "tools/call") return call_tool(id, params, s);
  return error_answer(id, kMethodNotFound, "Method not found: " + method).dump();
}

}  // namespace orvane::service

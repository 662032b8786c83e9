// The plugins' states in one read: Google Calendar from the calendar area, the assistants
// from their connections, and Wispr Flow, which has no interface to connect to yet.
#include "plugins/routes.h"

#include "agents/agents.h"
#include "calendar/calendar.h"

namespace orvane::service {

namespace {

json assistant_state(const std::string& id, const std::vector<Agent>& agents,
                     std::initializer_list<const char*> names) {
  bool connected = false;
  for (const Agent& a : agents)
    for (const char* n : names)
      connected = connected || (a.auth_type == "oauth" && !a.revoked_at && a.name == n);
  return {{"id", id}, {"connected", connected}, {"available", true}, {"syncing", false}};
}

}  // namespace

void register_plugin_routes(App& app, Calendar& calendar) {
  app.route("GET", "/api/plugins", Scope::Account, [&calendar](Context& ctx) -> Result<Answer> {
    json google = calendar.state(ctx.db, ctx.account_id()).value("plugin", json::object());
    google["id"] = "google-calendar";
    // Wispr Flow publishes no interface to build against: said plainly, never faked.
    const json wispr = {
        {"id", "wispr-flow"},        {"connected", false},      {"available", false},
        {"syncing", false},          {"account_name", nullptr}, {"sync_since", nullptr},
        {"last_synced_at", nullptr}, {"last_error", nullptr},   {"result", nullptr}};
    const auto agents = list_agents(ctx.db, ctx.account_id());
    return json{{"plugins",
                 {std::move(google), wispr, assistant_state("chatgpt", agents, {"ChatGPT"}),
                  assistant_state("claude", agents, {"Claude", "Claude Code"})}}};
  });
}

}  // namespace orvane::service

// Agent credentials: the API keys section's endpoints, and API keys as Bearer credentials.
#include "agents/routes.h"

#include "account/account.h"
#include "agents/agents.h"

namespace orvane::service {

namespace {

// The one answer that carries a token: create and rotate both go through here, while list sends
// agents without one.
json issued(const IssuedKey& k) {
  return {{"agent", k.agent.to_json()}, {"token", k.token}};
}

Result<Answer> list(Context& ctx) {
  json agents = json::array();
  for (const Agent& a : list_agents(ctx.db, ctx.account_id())) agents.push_back(a.to_json());
  return json{{"agents", std::move(agents)}};
}

Result<Answer> create(Context& ctx) {
  const IssuedKey k = TRY(create_key(ctx.db, ctx.account_id(), ctx.body));
  return issued(k);
}

Result<Answer> rotate(Context& ctx) {
  const IssuedKey k = TRY(rotate_key(ctx.db, ctx.account_id(), ctx.path_param(1)));
  return issued(k);
}

Result<Answer> revoke(Context& ctx) {
  TRY_OK(revoke_agent(ctx.db, ctx.account_id(), ctx.path_param(1)));
  return json::object();
}

Result<Answer> remove(Context& ctx) {
  TRY_OK(delete_key(ctx.db, ctx.account_id(), ctx.path_param(1)));
  return json::object();
}

}  // namespace

// Two lookups in a row: the token finds an active agent, then the agent's account_id finds the
// account. If either finds nothing, the token yields no caller.
std::optional<Caller> api_key_caller(Database& db, const std::string& token) {
  auto agent = agent_by_key(db, token);
  if (!agent) return std::nullopt;
  auto account = load_account(db, agent->account_id);
  if (!account) return std::nullopt;
  return Caller{account->id,     account->email,    account->name,
                account->locale, account->timezone, agent->credential()};
}

void register_agent_routes(App& app) {
  // Group 1 is the id that the handlers read with path_param(1). It stops at a slash, so it cannot
  // swallow "/rotate" or "/key".
  const std::string agent = R"(/api/agents/([^/]+))";
  app.route("GET", "/api/agents", Scope::Account, list);
  app.route("POST", "/api/agents", Scope::Account, create);
  app.route("POST", agent + "/rotate", Scope::Account, rotate);
  // DELETE on the agent itself leads to revoke_agent, and only the longer "/key" path leads to
  // delete_key.
  app.route("DELETE", agent, Scope::Account, revoke);
  app.route("DELETE", agent + "/key", Scope::Account, remove);
}

}  // namespace orvane::service

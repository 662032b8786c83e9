// Autonomy rules: read all ten, save one; and the check the routes apply to agents.
#include "autonomy/routes.h"

#include "autonomy/autonomy.h"

namespace orvane::service {

namespace {

Result<Answer> read_rules(Context& ctx) {
  json rules = json::array();
  for (const AutonomyRule& r : autonomy_rules(ctx.db, ctx.account_id()))
    rules.push_back({{"operation", r.operation}, {"allowed", r.allowed}, {"note", r.note}});
  return json{{"rules", std::move(rules)}};
}

Result<Answer> save_rule(Context& ctx) {
  // Parameter 1 is the operation captured from the path. A refused save returns its error from
  // here, so the empty object below means the rule was stored.
  TRY_OK(save_autonomy_rule(ctx.db, ctx.account_id(), ctx.path_param(1), ctx.body));
  return json::object();
}

}  // namespace

void register_autonomy_routes(App& app) {
  // The app gets the check as a callback, and the rule looked up is that of the caller's own
  // account.
  app.set_autonomy_check(
      [](Database& db, const Caller& caller, const std::string& operation) -> Result<void> {
        return require_autonomy(db, caller.account_id, operation);
      });
  app.route("GET", "/api/autonomy", Scope::Account, read_rules);
  // The group takes one whole path segment, dots included, as in "item.create".
  app.route("PUT", R"(/api/autonomy/([^/]+))", Scope::Account, save_rule);
}

}  // namespace orvane::service

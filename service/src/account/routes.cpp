// The signed-in account: read and edit the profile.
#include "account/routes.h"

#include "account/account.h"
#include "http/app.h"

namespace orvane::service {

namespace {

// Built from the caller's own fields, without a database read. The order follows Account's
// members: email comes before name.
Account account_of(const Caller& c) {
  return {c.account_id, c.email, c.name, c.locale, c.timezone};
}

Result<Answer> me(Context& ctx) {
  return json{{"account", account_of(*ctx.caller).to_json()}};
}

Result<Answer> update_me(Context& ctx) {
  // A refused edit returns from here with its error. Fields absent from the body keep the caller's
  // values.
  const Account next = TRY(update_profile(ctx.db, account_of(*ctx.caller), ctx.body));
  return json{{"account", next.to_json()}};
}

}  // namespace

void register_account_routes(App& app) {
  app.route("GET", "/api/me", Scope::Session, me);
  app.route("PATCH", "/api/me", Scope::Account, update_me);
}

}  // namespace orvane::service

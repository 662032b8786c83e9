// People: the directory, one person's page, deleting a person.
#include "people/routes.h"

#include "http/app.h"
#include "people/people.h"

namespace orvane::service {

namespace {

// The account id placed here is what the people queries bind next to the person id, so a person of
// another account is not matched. The handlers read `ctx.caller` without a null check.
Items items_of(Context& ctx) {
  return Items(ctx.db, {ctx.caller->account_id, ctx.caller->actor_name(), ctx.caller->timezone});
}

Result<Answer> directory(Context& ctx) {
  Items items = items_of(ctx);
  return Answer::text(people_directory(items));
}

Result<Answer> page(Context& ctx) {
  Items items = items_of(ctx);
  std::string text = TRY(person_page(items, ctx.path_param(1)));
  return Answer::text(std::move(text));
}

Result<Answer> remove(Context& ctx) {
  // Opened before the delete because `delete_person` writes history events and new revisions
  // before it removes the row. When it fails, TRY_OK returns ahead of `commit`.
  Transaction tx(ctx.db);
  Items items = items_of(ctx);
  TRY_OK(delete_person(items, ctx.path_param(1), ctx.body));
  tx.commit();
  return json::object();
}

}  // namespace

void register_people_routes(App& app) {
  app.route("GET", "/api/people", Scope::Account, directory);
  app.route("GET", R"(/api/people/([^/]+))", Scope::Account, page);
  app.route("DELETE", R"(/api/people/([^/]+))", Scope::Account, remove);
}

}  // namespace orvane::service

// The Today page: the day's lists, focus in and out, the work log.
#include "today/routes.h"

#include "http/app.h"
#include "today/day.h"
#include "today/focus.h"
#include "util/clock.h"

namespace orvane::service {

namespace {

// Dereferences ctx.caller, so it needs a request with a caller; the routes below are registered
// with Scope::Account.
Items items_of(Context& ctx) {
  return Items(ctx.db, {ctx.caller->account_id, ctx.caller->actor_name(), ctx.caller->timezone});
}

Result<Answer> read_day(Context& ctx) {
  Items items = items_of(ctx);
  std::string date = items.today();
  if (auto asked = ctx.query("date"); asked && !asked->empty()) {
    if (!is_iso_date(*asked)) return fail(400, "Use AAAA-MM-DD no filtro de data.");
    date = *asked;
  }
  Day day(items, date, language_of(ctx.caller->locale));
  return Answer::text(today_json(day));
}

// Runs `f` inside one transaction, so the count in add_focus and the write that depends on it
// belong together. Only a result that holds a value commits; a failure returned by `f` leaves with
// the column, event and touch uncommitted.
template <class F>
Result<Answer> change(Context& ctx, F&& f) {
  Transaction tx(ctx.db);
  Items items = items_of(ctx);
  Result<Answer> result = f(items);
  if (result) tx.commit();
  return result;
}

Result<Answer> focus_in(Context& ctx) {
  return change(ctx, [&](Items& items) -> Result<Answer> {
    TRY_OK(add_focus(items, ctx.body));
    return json::object();
  });
}

Result<Answer> focus_out(Context& ctx) {
  return change(ctx, [&](Items& items) -> Result<Answer> {
    // Parameter 1 is the group `([^/]+)` of the route's pattern, the item id.
    TRY_OK(remove_focus(items, ctx.path_param(1)));
    return json::object();
  });
}

Result<Answer> worklog(Context& ctx) {
  return change(ctx, [&](Items& items) -> Result<Answer> {
    const Item created = TRY(log_work(items, ctx.body));
    return json{{"item", {{"id", created.id}, {"title", created.title}}}};
  });
}

}  // namespace

void register_today_routes(App& app) {
  app.route("GET", "/api/today", Scope::Account, read_day);
  app.route("POST", "/api/today/focus", Scope::Account, focus_in);
  app.route("DELETE", R"(/api/today/focus/([^/]+))", Scope::Account, focus_out);
  app.route("POST", "/api/today/worklog", Scope::Account, worklog);
}

}  // namespace orvane::service

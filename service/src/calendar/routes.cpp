// The Google Calendar plugin (connect, provider callback, finish, sync, disconnect) and
// the calendar reads and links.
#include "calendar/routes.h"

#include "calendar/calendar.h"
#include "http/app.h"

namespace orvane::service {

namespace {

// A configured public origin is used word for word; otherwise plain http, the host and the port
// are joined. The callback path is appended directly, so a public origin that ends in a slash
// would give a double slash.
std::string origin_of(const Config& c) {
  if (c.public_origin) return *c.public_origin;
  return "http://" + c.host + ":" + std::to_string(c.port);
}

}  // namespace

// The handlers below keep a reference to the Calendar built here, so the returned object has to
// outlive the last request the app serves.
std::unique_ptr<Calendar> register_calendar_routes(App& app, GoogleConfig google,
                                                   std::string token_key) {
  // The origin is worked out on each call, not at registration, so the address follows the config
  // as it stands then. The app is held by reference and must outlive the calendar.
  auto redirect = [&app] {
    return origin_of(app.config()) + "/api/plugins/google-calendar/callback";
  };
  auto calendar = std::make_unique<Calendar>(app.pool(), GoogleClient(std::move(google)),
                                             TokenBox(std::move(token_key)), redirect);
  // Handlers capture this reference to the heap object, not the unique_ptr: the pointer is moved
  // out on return, while the object stays where it is.
  Calendar& cal = *calendar;
  const std::string plugin = "/api/plugins/google-calendar";
  // The single group is what path_param(1) reads in the event routes. It excludes slashes, so an
  // id cannot swallow a following "/briefing" or "/people".
  const std::string event = R"(/api/calendar/events/([^/]+))";

  app.route(
      "POST", plugin + "/connect", Scope::Account,
      [&cal](Context& ctx) -> Result<Answer> {
        // The object check comes first because value() throws on other JSON types. A missing
        // client, or another string, means web.
        const bool desktop = ctx.body.is_object() && ctx.body.value("client", "") == "desktop";
        return TRY(cal.connect(ctx.account_id(), desktop ? ClientKind::Desktop : ClientKind::Web));
      },
      DbAccess::Reader);
  // Google sends the browser here; no session is needed (the system browser of a desktop
  // user has none): the state alone says where to go, and only finish uses it.
  app.route(
      "GET", plugin + "/callback", Scope::Public,
      [&cal](Context& ctx) -> Result<Answer> {
        // Absent query parameters become empty strings, and callback answers with a target for
        // those too, so the browser is redirected in each case.
        const std::string to =
            cal.callback(ctx.query("state").value_or(""), ctx.query("code").value_or(""),
                         ctx.query("error").value_or(""));
        ctx.res.status = 302;
        ctx.res.set_header("Location", to);
        // This URL carries the state and the code in its query; the header keeps the browser from
        // passing them on as a referrer.
        ctx.res.set_header("Referrer-Policy", "no-referrer");
        return json::object();
      },
      DbAccess::Reader);
  app.route(
      "POST", plugin + "/finish", Scope::Account,
      [&cal](Context& ctx) -> Result<Answer> {
        // Read as JSON first, since asking value() for a string would throw on a number. A state
        // that is missing or not a string reaches finish as "".
        const json state = ctx.body.is_object() ? ctx.body.value("state", json()) : json();
        TRY_OK(cal.finish(ctx.account_id(), state.is_string() ? state.get<std::string>() : ""));
        return json::object();
      },
      DbAccess::Reader);
  // The pass runs inside the request and takes its own short writer leases from the pool, so the
  // route asks for a reader. A has_more of true in the result means another call has work left.
  app.route(
      "POST", plugin + "/sync", Scope::Account,
      [&cal](Context& ctx) -> Result<Answer> { return TRY(cal.sync_pass(ctx.account_id())); },
      DbAccess::Reader);
  app.route(
      "DELETE", plugin, Scope::Account,
      [&cal](Context& ctx) -> Result<Answer> {
        TRY_OK(cal.disconnect(ctx.account_id()));
        return json::object();
      },
      DbAccess::Reader);

  app.route("GET", "/api/calendar/calendars", Scope::Account,
            [&cal](Context& ctx) -> Result<Answer> { return cal.state(ctx.db, ctx.account_id()); });
  app.route(
      "PUT", "/api/calendar/calendars", Scope::Account,
      [&cal](Context& ctx) -> Result<Answer> {
        // A body without ids reaches select as null, which is distinct from an empty list.
        TRY_OK(cal.select(ctx.account_id(),
                          ctx.body.is_object() ? ctx.body.value("ids", json()) : json()));
        return json::object();
      },
      DbAccess::Reader);
  app.route("GET", "/api/calendar/events", Scope::Account, [&cal](Context& ctx) -> Result<Answer> {
    return Answer::text(
        TRY(cal.events(ctx.db, ctx.account_id(), ctx.caller->timezone,
                       ctx.query("from").value_or(""), ctx.query("to").value_or(""))));
  });
  app.route("GET", event, Scope::Account, [&cal](Context& ctx) -> Result<Answer> {
    return TRY(cal.event_context(ctx.db, ctx.account_id(), ctx.path_param(1),
                                 ctx.query("scope").value_or("all")));
  });
  app.route(
      "POST", event + "/briefing", Scope::Account,
      [&cal](Context& ctx) -> Result<Answer> {
        // A missing scope means "all", but one of the wrong type becomes "": {} gives "all",
        // {"scope": 5} gives "".
        const json scope =
            ctx.body.is_object() ? ctx.body.value("scope", json("all")) : json("all");
        return TRY(cal.brief(ctx.db, ctx.account_id(), ctx.path_param(1),
                             scope.is_string() ? scope.get<std::string>() : "",
                             ctx.caller->locale));
      },
      DbAccess::Reader);
  app.route(
      "PUT", event + "/people", Scope::Account,
      [&cal](Context& ctx) -> Result<Answer> {
        TRY_OK(cal.link_person(ctx.account_id(), ctx.path_param(1), ctx.body));
        return json::object();
      },
      DbAccess::Reader);
  app.route(
      "PUT", event + "/meetings", Scope::Account,
      [&cal](Context& ctx) -> Result<Answer> {
        TRY_OK(cal.link_meeting(ctx.account_id(), ctx.path_param(1), ctx.body));
        return json::object();
      },
      DbAccess::Reader);
  return calendar;
}

}  // namespace orvane::service

// Item endpoints: list and search, read, create, edit, actions, links, notes, undo,
// tags and counts.
#include "items/routes.h"
#include "http/app.h"
#include "items/item_actions.h"
#include "items/items.h"
#include "items/list_query.h"

namespace orvane::service {

namespace {

// Filled by position, so this order must match the fields of ListRequest. They all have the same
// type, so two swapped lines would still compile and one filter would silently be read as another.
ListRequest list_request(const Context& ctx) {
  return {ctx.query("q"),
          ctx.query("type"),
          ctx.query("status"),
          ctx.query("completion"),
          ctx.query("include_closed"),
          ctx.query("tags"),
          ctx.query("date_field"),
          ctx.query("date_from"),
          ctx.query("date_to"),
          ctx.query("order"),
          ctx.query("dir"),
          ctx.query("limit"),
          ctx.query("offset")};
}

// Takes the caller apart from the request, so the read after a commit can build its Items without
// a Context.
Items items_of(Database& db, const Caller& caller) {
  return Items(db, {caller.account_id, caller.actor_name(), caller.timezone});
}

Items items_of(Context& ctx) {
  return items_of(ctx.db, *ctx.caller);
}

// Runs a change in one transaction: committed only when it succeeds, so a refused
// request leaves nothing half-written.
template <class F>
Result<Answer> in_transaction(Context& ctx, F&& f) {
  Transaction tx(ctx.db);
  Result<Answer> result = f();
  // An error result skips the commit, and so does an exception thrown by f.
  if (result) tx.commit();
  return result;
}

// Lets the item operations return plain json: an error passes through unchanged, and a value is
// moved into the answer.
Result<Answer> answer(Result<json> r) {
  if (!r) return std::unexpected(r.error());
  return Answer(std::move(*r));
}

// The text is spliced in as it is, without parsing or escaping, so it must already be one complete
// JSON value.
Answer item_answer(const std::string& item_text) {
  return Answer::text("{\"item\":" + item_text + "}");
}

Result<Answer> list_items(Context& ctx) {
  Items items = items_of(ctx);
  std::string page = TRY(list_page(items, list_request(ctx)));
  return Answer::text(std::move(page));
}

Result<Answer> read_one(Context& ctx) {
  Items items = items_of(ctx);
  const std::string item = TRY(items.read_full(ctx.path_param(1)));
  return item_answer(item);
}

// The whole item as it stands once the change is committed.
Answer item_after_commit(const Context& ctx, std::string id) {
  // The caller and the id are captured by value because the callback runs later, on the Database
  // it is handed, and must not depend on ctx or on the handler's locals.
  return Answer::read_after_commit(
      [caller = *ctx.caller, id = std::move(id)](Database& db) -> Result<Answer> {
        return item_answer(TRY(items_of(db, caller).read_full(id)));
      });
}

Result<Answer> create_item(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<Answer> {
    Items items = items_of(ctx);
    // A refused create returns from the lambda here with its error, so in_transaction does not
    // commit.
    const Item created = TRY(items.create(ctx.body));
    return item_after_commit(ctx, created.id);
  });
}

Result<Answer> patch_item(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<Answer> {
    Items items = items_of(ctx);
    const std::string id = ctx.path_param(1);
    // Only success or failure matters here; the answer's item is read again in full after the
    // commit.
    TRY_OK(items.patch(id, ctx.body));
    return item_after_commit(ctx, id);
  });
}

// Fn is a template argument, so each operation becomes a plain handler with no state of its own.
// It fits functions that take the items, the id from the path and the body; those needing more
// path parts have their own handlers below.
template <auto Fn>
Result<Answer> item_op(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<Answer> {
    Items items = items_of(ctx);
    return answer(Fn(items, ctx.path_param(1), ctx.body));
  });
}

// The second path part is the action's word: for /api/items/7/pause, run_status_action gets "7"
// and "pause".
Result<Answer> status_action(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<Answer> {
    Items items = items_of(ctx);
    return answer(run_status_action(items, ctx.path_param(1), ctx.path_param(2), ctx.body));
  });
}

Result<Answer> delete_person_link(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<Answer> {
    Items items = items_of(ctx);
    return answer(remove_person(items, ctx.path_param(1), ctx.path_param(2), ctx.path_param(3)));
  });
}

Result<Answer> delete_relation(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<Answer> {
    Items items = items_of(ctx);
    return answer(remove_relation(items, ctx.path_param(1), ctx.path_param(2)));
  });
}

Result<Answer> patch_note(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<Answer> {
    Items items = items_of(ctx);
    return answer(edit_note(items, ctx.path_param(1), ctx.path_param(2), ctx.body));
  });
}

Result<Answer> revert(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<Answer> {
    Items items = items_of(ctx);
    return answer(revert_event(items, ctx.path_param(1), ctx.path_param(2)));
  });
}

// The type parameter may list several types separated by commas; an unknown one ends in a 400 from
// tags_in_use. Reads like this one open no transaction here.
Result<Answer> list_tags(Context& ctx) {
  Items items = items_of(ctx);
  const auto tags = TRY(tags_in_use(items, ctx.query("type")));
  return json{{"tags", tags}};
}

Result<Answer> counts(Context& ctx) {
  Items items = items_of(ctx);
  const ItemCounts c = item_counts(items);
  return json{{"next", c.next}, {"waiting", c.waiting}, {"someday", c.someday}};
}

}  // namespace

// Ties each method and path pattern to its handler. The handlers read path parts by group number,
// so adding or reordering groups in a pattern means changing the path_param calls too.
void register_item_routes(App& app) {
  // The id is group 1 in every pattern built on this one, and groups appended to it count from 2.
  // It stops at a slash, so it holds a single path segment.
  const std::string item = R"(/api/items/([^/]+))";
  app.route("GET", "/api/items", Scope::Account, list_items);
  app.route("POST", "/api/items", Scope::Account, create_item);
  app.route("GET", item, Scope::Account, read_one);
  app.route("PATCH", item, Scope::Account, patch_item);
  // The words listed here are the ones that can reach run_status_action through this route, so a
  // new action has to be added here as well.
  app.route("POST", item + "/(complete|cancel|adopt|reopen|pause|resume|archive)", Scope::Account,
            status_action);
  app.route("POST", item + "/promote", Scope::Account, item_op<promote_item>);
  app.route("POST", item + "/move", Scope::Account, item_op<move_item>);
  app.route("POST", item + "/follow-up", Scope::Account, item_op<follow_up_item>);
  app.route("POST", item + "/people", Scope::Account, item_op<add_people>);
  app.route("DELETE", item + "/people/([^/]+)/([^/]+)", Scope::Account, delete_person_link);
  app.route("POST", item + "/relations", Scope::Account, item_op<add_relation>);
  app.route("DELETE", item + "/relations/([^/]+)", Scope::Account, delete_relation);
  app.route("POST", item + "/notes", Scope::Account, item_op<add_note>);
  app.route("PATCH", item + "/notes/([^/]+)", Scope::Account, patch_note);
  app.route("POST", item + "/events/([^/]+)/revert", Scope::Account, revert);
  app.route("GET", "/api/tags", Scope::Account, list_tags);
  app.route("GET", "/api/counts", Scope::Account, counts);
}

}  // namespace orvane::service

// Capture endpoints: capture a line, suggest how to process it, process it.
#include "captures/routes.h"

#include "captures/captures.h"
#include "http/app.h"
#include "items/item_json.h"

namespace orvane::service {

namespace {

// Reads ctx.caller without testing it, so it may only run where a caller is set. The handlers
// below are all registered with Scope::Account.
Items items_of(Context& ctx) {
  return Items(ctx.db, {ctx.caller->account_id, ctx.caller->actor_name(), ctx.caller->timezone});
}

// item_json gives text; parsing it lets the item nest in the answer as an object instead of a
// quoted string.
json item_value(const Item& item) {
  return json::parse(item_json(item));
}

// An absent value becomes null, so the key is still in the answer.
json optional_value(const std::optional<std::string>& v) {
  return v ? json(*v) : json(nullptr);
}

Result<Answer> create_capture(Context& ctx) {
  Transaction tx(ctx.db);
  Items items = items_of(ctx);
  // On an error TRY returns before the commit.
  const Captured captured = TRY(capture(items, ctx.body));
  tx.commit();
  json answer = json::object();
  answer["duplicate"] = captured.duplicate;
  answer["item"] = item_value(captured.capture);
  return answer;
}

Result<Answer> suggestion(Context& ctx) {
  Items items = items_of(ctx);
  const Suggestion s = TRY(suggest_for(items, ctx.path_param(1), ctx.caller->locale));
  json answer = json::object();
  answer["type"] = s.type;
  answer["title"] = s.title;
  answer["due_date"] = optional_value(s.due_date);
  answer["person_id"] = optional_value(s.person_id);
  return answer;
}

Result<Answer> process(Context& ctx) {
  Transaction tx(ctx.db);
  Items items = items_of(ctx);
  const Processed done = TRY(process_capture(items, ctx.path_param(1), ctx.body));
  // Committed only once all drafts went through; the answer is built afterwards from the items
  // already in memory.
  tx.commit();
  json created = json::array();
  for (const auto& item : done.created) created.push_back(item_value(item));
  json answer = json::object();
  answer["capture"] = item_value(done.capture);
  answer["created"] = std::move(created);
  answer["warnings"] = done.warnings;
  return answer;
}

}  // namespace

void register_capture_routes(App& app) {
  // The group takes one path segment without a slash, and the handlers read it as path_param(1).
  const std::string capture = R"(/api/captures/([^/]+))";
  app.route("POST", "/api/captures", Scope::Account, create_capture);
  app.route("GET", capture + "/suggest", Scope::Account, suggestion);
  app.route("POST", capture + "/process", Scope::Account, process);
}

}  // namespace orvane::service

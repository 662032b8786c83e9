/*
 * Builds the table of tools an assistant can call and turns each call into requests to the
 * service's REST routes. An entry joins what a listing shows (description, argument schema,
 * operations with autonomy rules) with a function that receives the arguments and a RestCall. That
 * function checks what it needs, forms a path, query or body, and returns the route's JSON text
 * through body_of. update_item may read the record first and prepare_review makes two calls; the
 * other tools make one. Errors travel as Result values, so a failed check or request ends the
 * function at its TRY.
 */
#include "assistants/mcp_tools.h"

#include "calendar/http_client.h"

namespace orvane::service {

namespace {

using nlohmann::json;

// `required` is written only when there is something in it, so search_items and export have no
// such key in their schemas.
json schema(json properties, std::vector<std::string> required = {}) {
  json s = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) s["required"] = required;
  return s;
}

json text_prop(const std::string& description) {
  return {{"type", "string"}, {"description", description}};
}

// Missing, not a string and empty all count as not given: {"id": 7} and {"id": ""} both fail. The
// 400 reaches the assistant as an invalid-params error through call_tool.
Result<std::string> need_text(const json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_string() || args[key].get<std::string>().empty())
    return fail(400, std::string("Informe ") + key + ".");
  return args[key].get<std::string>();
}

// The arguments named in `keys`, as the route's body.
json pick(const json& args, std::initializer_list<const char*> keys) {
  // Arguments outside `keys` are dropped and absent ones are left out, not sent as null. With keys
  // to_id and kind, {"id":"a","to_id":"b"} gives {"to_id":"b"}. A null the caller did send is
  // copied as null.
  json body = json::object();
  for (const char* k : keys)
    if (args.contains(k)) body[k] = args[k];
  return body;
}

// The id comes from the assistant, so it is encoded: a raw "/" or "?" in it would address a
// different route.
std::string item_path(const std::string& id) {
  return "/api/items/" + url_encode(id);
}

// Passes a failure on unchanged and keeps only the text of a success; the route's success status
// is dropped here.
Result<std::string> body_of(Result<RestAnswer> r) {
  if (!r) return std::unexpected(r.error());
  return std::move(r->json_text);
}

// For tools that need a value out of one answer before their next request. Text that is not JSON
// gives a discarded value, not an exception.
Result<json> parsed(Result<std::string> text) {
  if (!text) return std::unexpected(text.error());
  return json::parse(*text, nullptr, false);
}

const json kItemTypes = {"capture", "action", "waiting", "someday", "project",   "goal",
                         "person",  "agenda", "meeting", "note",    "reference", "review"};

// The order of the push_back calls is the order tools/list shows. Each entry gives name,
// description, schema, operations, whether it only reads, and the function to run. The operations
// must match the names used by the autonomy rules, or tools/list adds no guidance for them. The
// read flag feeds both readOnlyHint and mcp_reads_only, so a tool that changes anything must have
// false there.
std::vector<McpTool> build() {
  std::vector<McpTool> t;
  t.push_back({"capture",
               "Capture a thought, task or idea into the user's Inbox, as one line of text.",
               schema({{"text", text_prop("What to capture")}}, {"text"}),
               {"capture.create"},
               false,
               [](const json& a, const RestCall& rest) -> Result<std::string> {
                 const std::string text = TRY(need_text(a, "text"));
                 return body_of(rest("POST", "/api/captures", {{"text", text}}));
               }});
  t.push_back(
      {"search_items",
       "Search and list GTD items (actions, waiting-fors, projects, people, notes…). Without "
       "a query, lists open items of the given type or status.",
       schema({{"query", text_prop("Words to search for")},
               {"type", text_prop("One item type or a comma-separated list, e.g. action,waiting")},
               {"status", text_prop("An item status")},
               {"include_closed", {{"type", "boolean"}}},
               {"limit", {{"type", "integer"}, {"minimum", 1}, {"maximum", 200}}}}),
       {},
       true,
       [](const json& a, const RestCall& rest) -> Result<std::string> {
         std::string q = "/api/items?limit=";
         // A limit that is absent or not an integer becomes 50. An integer is passed on as given,
         // without applying the schema's bounds here.
         q += a.contains("limit") && a["limit"].is_number_integer()
                  ? std::to_string(a["limit"].get<int>())
                  : "50";
         // Pairs an argument with its query parameter; only "query" is renamed, to "q".
         // {"query":"tax","limit":10} gives /api/items?limit=10&q=tax. Values that are empty or
         // not strings are skipped. The first element spells out std::pair so that the list's type
         // can be deduced from it.
         for (const auto& [arg, param] :
              {std::pair{"query", "q"}, {"type", "type"}, {"status", "status"}})
           if (a.contains(arg) && a[arg].is_string() && !a[arg].get<std::string>().empty())
             q += std::string("&") + param + "=" + url_encode(a[arg].get<std::string>());
         if (a.value("include_closed", false) == true) q += "&include_closed=1";
         return body_of(rest("GET", q, json::object()));
       }});
  t.push_back({"get_item",
               "Read one item in full: fields, people, relations, notes and history.",
               schema({{"id", text_prop("The item id")}}, {"id"}),
               {},
               true,
               [](const json& a, const RestCall& rest) -> Result<std::string> {
                 const std::string id = TRY(need_text(a, "id"));
                 return body_of(rest("GET", item_path(id), json::object()));
               }});
  t.push_back({"create_item",
               "Create a GTD item of a given type (action, waiting, someday, project, goal, "
               "note, reference, person, …).",
               schema({{"type", {{"type", "string"}, {"enum", kItemTypes}}},
                       {"title", text_prop("The item's title")},
                       {"content", text_prop("Body text in Markdown")},
                       {"due_date", text_prop("YYYY-MM-DD")},
                       {"follow_up_date", text_prop("YYYY-MM-DD")},
                       {"project_id", text_prop("The project it belongs to")},
                       {"tags", {{"type", "array"}, {"items", {{"type", "string"}}}}}},
                      {"type", "title"}),
               {"item.create"},
               false,
               [](const json& a, const RestCall& rest) -> Result<std::string> {
                 // Nothing is tested before the request: the body holds whichever of these fields
                 // were given, and a missing type or title is left for the route to judge.
                 return body_of(rest("POST", "/api/items",
                                     pick(a, {"type", "title", "content", "due_date",
                                              "follow_up_date", "project_id", "tags"})));
               }});
  // Names two operations because a changed date counts as scheduling, so the listing shows the
  // user's guidance for both.
  t.push_back({"update_item",
               "Change fields of an item (title, content, tags, dates, project). Changing a "
               "date counts as scheduling.",
               schema({{"id", text_prop("The item id")},
                       {"fields", {{"type", "object"}, {"description", "The fields to change"}}},
                       {"revision", {{"type", "integer"}, {"description", "As last read"}}}},
                      {"id", "fields"}),
               {"item.update", "item.schedule"},
               false,
               [](const json& a, const RestCall& rest) -> Result<std::string> {
                 const std::string id = TRY(need_text(a, "id"));
                 // An empty object is refused too, so no PATCH goes out without a field to change.
                 if (!a.contains("fields") || !a["fields"].is_object() || a["fields"].empty())
                   return fail(400, "Informe fields.");
                 // The fields go at the top level of the body, next to the revision. Both branches
                 // below set that key, so a "revision" inside fields is overwritten.
                 json body = a["fields"];
                 if (a.contains("revision")) {
                   body["revision"] = a["revision"];
                 } else {
                   // Without a revision from the caller, the item is read first and its current
                   // one is sent, so the patch is based on the item as it stands at that moment.
                   // If the read fails, TRY returns its error and nothing is patched.
                   const json current =
                       TRY(parsed(body_of(rest("GET", item_path(id), json::object()))));
                   body["revision"] = current["item"].value("revision", json());
                 }
                 return body_of(rest("PATCH", item_path(id), body));
               }});
  t.push_back(
      {"complete_item",
       "Mark an item as done, with an optional note.",
       schema({{"id", text_prop("The item id")}, {"note", text_prop("Optional note")}}, {"id"}),
       {"item.complete"},
       false,
       [](const json& a, const RestCall& rest) -> Result<std::string> {
         const std::string id = TRY(need_text(a, "id"));
         // An absent note is sent as "", so the body has the key in either case. A note of another
         // type goes to the route as it is.
         return body_of(
             rest("POST", item_path(id) + "/complete", {{"note", a.value("note", json(""))}}));
       }});
  t.push_back({"move_item",
               "Move an item to next actions, waiting for someone (delegation) or someday.",
               schema({{"id", text_prop("The item id")},
                       {"to", {{"type", "string"}, {"enum", {"action", "waiting", "someday"}}}},
                       {"person_id", text_prop("Who it waits for (waiting)")},
                       {"follow_up_date", text_prop("YYYY-MM-DD")},
                       {"note", text_prop("Optional note")}},
                      {"id", "to"}),
               {"item.update", "item.delegate"},
               false,
               [](const json& a, const RestCall& rest) -> Result<std::string> {
                 const std::string id = TRY(need_text(a, "id"));
                 // The id is already in the path, so only the other arguments form the body.
                 // person_id is optional here even when `to` is "waiting".
                 return body_of(rest("POST", item_path(id) + "/move",
                                     pick(a, {"to", "person_id", "follow_up_date", "note"})));
               }});
  t.push_back(
      {"link_people",
       "Link people to an item with a role (responsible, requester, involved, "
       "deliver_to).",
       schema({{"id", text_prop("The item id")},
               {"people",
                {{"type", "array"},
                 {"items", schema({{"id", text_prop("Person id")}, {"role", text_prop("Role")}},
                                  {"id", "role"})}}}},
              {"id", "people"}),
       {"item.update"},
       false,
       [](const json& a, const RestCall& rest) -> Result<std::string> {
         const std::string id = TRY(need_text(a, "id"));
         // The list goes on whole; the shape of its entries, id and role, is described in the
         // schema but not tested here.
         return body_of(rest("POST", item_path(id) + "/people", pick(a, {"people"})));
       }});
  t.push_back(
      {"link_items",
       "Link two records (depends_on, related_to, part_of, originated_from).",
       schema({{"id", text_prop("The item id")},
               {"to_id", text_prop("The other record's id")},
               {"kind",
                {{"type", "string"},
                 {"enum", {"depends_on", "related_to", "part_of", "originated_from"}}}}},
              {"id", "to_id", "kind"}),
       {"relation.create"},
       false,
       [](const json& a, const RestCall& rest) -> Result<std::string> {
         const std::string id = TRY(need_text(a, "id"));
         // The item in the path is the side the link starts from and to_id is the other: for
         // "depends_on", `id` depends on to_id.
         return body_of(rest("POST", item_path(id) + "/relations", pick(a, {"to_id", "kind"})));
       }});
  t.push_back({"get_today",
               "Read the user's Today: focus, due and scheduled items, follow-ups, events.",
               schema(json::object()),
               {},
               true,
               [](const json&, const RestCall& rest) -> Result<std::string> {
                 return body_of(rest("GET", "/api/today", json::object()));
               }});
  // Marked as not read-only although it returns a review, since the first of its two requests is a
  // POST that may start one.
  t.push_back(
      {"prepare_review",
       "Start (or open) a review of a kind: daily_open, daily_close, weekly or monthly; "
       "returns it with its sections.",
       schema(
           {{"kind",
             {{"type", "string"}, {"enum", {"daily_open", "daily_close", "weekly", "monthly"}}}}},
           {"kind"}),
       {"review.prepare"},
       false,
       [](const json& a, const RestCall& rest) -> Result<std::string> {
         const std::string kind = TRY(need_text(a, "kind"));
         // The POST is needed for the review's id; the GET after it fetches the review that the
         // tool returns. A refused POST ends the call here, before anything is read.
         const json started = TRY(parsed(body_of(rest("POST", "/api/reviews", {{"kind", kind}}))));
         const std::string id = started["item"].value("id", "");
         return body_of(rest("GET", "/api/reviews/" + url_encode(id), json::object()));
       }});
  t.push_back({"complete_review",
               "Complete a review with its final Markdown content and decisions.",
               schema({{"id", text_prop("The review id")},
                       {"content", text_prop("Markdown")},
                       {"decisions", text_prop("Decisions taken")}},
                      {"id", "content"}),
               {"review.complete"},
               false,
               [](const json& a, const RestCall& rest) -> Result<std::string> {
                 // Only the id is checked here. Content, though required by the schema, is copied
                 // when present and otherwise left out of the body.
                 const std::string id = TRY(need_text(a, "id"));
                 return body_of(rest("POST", "/api/reviews/" + url_encode(id) + "/complete",
                                     pick(a, {"content", "decisions"})));
               }});
  t.push_back({"export",
               "Export the whole account as JSON or as a readable Markdown document.",
               schema({{"format", {{"type", "string"}, {"enum", {"json", "markdown"}}}}}),
               {"export.read"},
               true,
               [](const json& a, const RestCall& rest) -> Result<std::string> {
                 // A format that is absent or not a string falls back to "json", so {"format": 5}
                 // asks for format=json. Other strings are passed on encoded for the route to
                 // accept or refuse.
                 const std::string format = a.value("format", json("json")).is_string()
                                                ? a.value("format", std::string("json"))
                                                : "json";
                 return body_of(
                     rest("GET", "/api/export?format=" + url_encode(format), json::object()));
               }});
  return t;
}

}  // namespace

const std::vector<McpTool>& mcp_tools() {
  // Built on the first call, and C++ makes that initialisation safe between threads. The vector
  // never changes afterwards, so pointers from find_mcp_tool stay valid while the program runs.
  static const std::vector<McpTool> tools = build();
  return tools;
}

// Names are compared exactly, case included. An unknown name gives nullptr, which callers must
// test before using the tool.
const McpTool* find_mcp_tool(const std::string& name) {
  for (const McpTool& t : mcp_tools())
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace orvane::service

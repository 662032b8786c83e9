// People: the directory, one person's page, deleting a person.
#include <set>

#include "gtd/items.h"
#include "gtd/vocabulary.h"
#include "routes/routes.h"
#include "routes/support.h"

namespace orvane::service {

namespace {

// Runs the query behind one list of a person's page. `condition` and `order` are pasted into the
// SQL as they stand, so they must be fixed text from the code; the ids, roles and statuses are
// bound. An empty `roles` lets a link in any role count.
std::vector<json> linked_items(Context& ctx, Items& items, const std::string& person_id,
                               const std::string& condition, const std::vector<std::string>& roles,
                               bool open_only, const std::string& order) {
  // An item linked to the person in two roles matches two item_people rows; DISTINCT brings it
  // back once.
  std::string sql = std::string("SELECT DISTINCT ") + kItemColumns +
                    " FROM items i JOIN item_people ip ON ip.item_id = i.id WHERE ip.person_id = ?"
                    " AND i.account_id = ? AND " + condition;
  // Values must be added in the order their placeholders appear in the SQL: these two, then the
  // roles, then the closed statuses.
  std::vector<Value> binds = {person_id, ctx.account_id()};
  // With no roles the clause is left out, rather than written as an empty IN (). Two roles append
  // "?,?" and two binds.
  if (!roles.empty()) {
    sql += " AND ip.role IN (";
    for (std::size_t k = 0; k < roles.size(); ++k) {
      sql += k ? ",?" : "?";
      binds.emplace_back(roles[k]);
    }
    sql += ")";
  }
  if (open_only) {
    sql += " AND i.status NOT IN (";
    const auto& closed = closed_statuses();
    for (std::size_t k = 0; k < closed.size(); ++k) {
      sql += k ? ",?" : "?";
      binds.emplace_back(closed[k]);
    }
    sql += ")";
  }
  sql += " ORDER BY " + order;
  auto st = ctx.db.prepare(sql);
  // SQL parameters count from 1, the vector from 0.
  for (std::size_t k = 0; k < binds.size(); ++k) st.bind(static_cast<int>(k + 1), binds[k]);
  std::vector<json> out;
  while (st.step()) out.push_back(item_from_row(st));
  items.decorate(out);
  return out;
}

Result<json> directory(Context& ctx) {
  // Sorts by title under the pt collation; seq keeps people with equal titles in a fixed order.
  auto st = ctx.db.prepare(std::string("SELECT ") + kItemColumns +
                           " FROM items i WHERE i.account_id = ? AND i.type = 'person' ORDER BY "
                           "i.title COLLATE pt, i.seq");
  st.bind(1, ctx.account_id());
  std::vector<json> people;
  while (st.step()) people.push_back(item_from_row(st));
  Items items(ctx.db, actor_of(ctx));
  items.decorate(people);
  json out = json::object();
  out["items"] = to_array(std::move(people));
  return out;
}

// Makes one query per list, and lists can overlap: an action that links the person as both
// requester and involved shows up in committed_requester and in involved. Meetings and notes are
// read with open_only false, so closed ones stay on the page.
Result<json> person_page(Context& ctx) {
  Items items(ctx.db, actor_of(ctx));
  const std::string id = ctx.path_param(1);
  auto person = items.load(id);
  if (!person) return fail(404, "Pessoa não encontrada.");
  if ((*person)["type"] != "person") return fail(400, "Registro não é uma pessoa.");
  // decorate() works on a vector, so the person is wrapped in one of a single element.
  std::vector<json> one = {*person};
  items.decorate(one);
  // IS NULL gives 0 for a dated item and 1 for an undated one, so undated items sort last.
  const std::string by_due = "(i.due_date IS NULL), i.due_date, i.seq";
  // Waiting items, agendas, meetings and notes have lists of their own, so the two commitment
  // lists leave them out.
  const std::string commitments = "i.type NOT IN ('waiting', 'agenda', 'meeting', 'note', 'person')";
  return json{
      {"person", one[0]},
      {"waiting_from",
       linked_items(ctx, items, id, "i.type = 'waiting'", {"responsible"}, true,
                    "(i.follow_up_date IS NULL), i.follow_up_date, i.seq")},
      {"committed_requester", linked_items(ctx, items, id, commitments, {"requester"}, true, by_due)},
      {"committed_deliver_to", linked_items(ctx, items, id, commitments, {"deliver_to"}, true, by_due)},
      {"agendas", linked_items(ctx, items, id, "i.type = 'agenda'", {}, true, "i.seq")},
      {"involved", linked_items(ctx, items, id, "i.type IN ('project', 'action')",
                                {"involved", "responsible"}, true, by_due)},
      {"meetings", linked_items(ctx, items, id, "i.type = 'meeting'", {}, false,
                                "i.happens_at DESC, i.seq DESC")},
      {"notes", linked_items(ctx, items, id, "i.type = 'note'", {}, false, "i.seq DESC")},
  };
}

Result<json> delete_person(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    const std::string id = ctx.path_param(1);
    auto person = items.load(id);
    if (!person) return fail(404, "Pessoa não encontrada.");
    if ((*person)["type"] != "person") return fail(400, "Registro não é uma pessoa.");
    if (!ctx.body.contains("revision") || !ctx.body["revision"].is_number_integer())
      return fail(400, "Informe a revisão da pessoa para apagar.");
    // The client sends back the revision it last saw. If the stored one is 5 and the request says
    // 4, the page was stale and nothing is deleted.
    if (ctx.body["revision"].get<std::int64_t>() != (*person)["revision"].get<std::int64_t>())
      return fail(409, "A pessoa foi alterada. Recarregue a ficha antes de apagar.");
    // The items that lose a link or a relation say so in their own history and get a
    // new revision, so that a page still showing the link reloads before editing.
    const std::string name = (*person)["title"];
    // A set, because one item can turn up in both queries or under several roles.
    std::set<std::string> touched;
    {
      // Writes one event per link, so an item with two roles gets two. A link from the person to
      // itself is skipped, since that row is about to go.
      auto st = ctx.db.prepare(
          "SELECT ip.item_id, ip.role FROM item_people ip JOIN items i ON i.id = ip.item_id "
          "WHERE ip.person_id = ? AND i.account_id = ? AND ip.item_id <> ip.person_id");
      st.bind_all(id, ctx.account_id());
      while (st.step()) {
        items.add_event(st.text(0), "person_removed", st.text(1), id, std::nullopt, name);
        touched.insert(st.text(0));
      }
    }
    {
      // The CASE picks the other end of the relation, whichever side the person is on. Numbering
      // the parameters lets the id be bound once though it is used three times.
      auto st = ctx.db.prepare(
          "SELECT CASE WHEN from_id = ?1 THEN to_id ELSE from_id END, kind FROM relations "
          "WHERE (from_id = ?1 OR to_id = ?1) AND account_id = ?2 AND from_id <> to_id");
      st.bind_all(id, ctx.account_id());
      while (st.step()) {
        items.add_event(st.text(0), "relation", st.text(1), id, std::nullopt, name);
        touched.insert(st.text(0));
      }
    }
    // Done after both loops so that an item with several events is touched once.
    for (const auto& item_id : touched) items.touch(item_id);
    // Links, relations, notes and history of the person go with it (foreign keys).
    ctx.db.run("DELETE FROM items WHERE id = ? AND account_id = ?", id, ctx.account_id());
    return json::object();
  });
}

}  // namespace

void register_people_routes(App& app) {
  app.route("GET", "/api/people", Scope::Account, directory);
  // The group in the pattern is what the handlers read as path_param(1).
  app.route("GET", R"(/api/people/([^/]+))", Scope::Account, person_page);
  app.route("DELETE", R"(/api/people/([^/]+))", Scope::Account, delete_person);
}

}  // namespace orvane::service

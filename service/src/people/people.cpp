#include "people/people.h"

#include <set>

#include "items/vocabulary.h"
#include "people/sql.h"
#include "util/json_text.h"

namespace orvane::service {

namespace {

std::string linked_items(Items& items, const std::string& person_id, std::string_view condition,
                         const std::vector<std::string>& roles, bool open_only,
                         std::string_view order) {
  const auto& closed = closed_statuses();
  auto st = items.db().prepare(
      people_sql::linked_items(condition, roles.size(), open_only ? closed.size() : 0, order));
  int k = 1;
  st.bind(k++, person_id);
  st.bind(k++, items.actor().account_id);
  for (const auto& role : roles) st.bind(k++, role);
  if (open_only)
    for (const auto& status : closed) st.bind(k++, status);
  std::vector<Item> rows;
  while (st.step()) rows.push_back(read_item(st));
  return items_json(rows, items.row_extras(rows));
}

Result<Item> load_person(Items& items, const std::string& id) {
  auto person = items.load(id);
  if (!person) return fail(404, "Pessoa não encontrada.");
  if (person->type != "person") return fail(400, "Registro não é uma pessoa.");
  return *person;
}

}  // namespace

std::string people_directory(Items& items) {
  static const std::string sql = people_sql::directory();
  auto st = items.db().prepare(sql);
  st.bind(1, items.actor().account_id);
  std::vector<Item> people;
  while (st.step()) people.push_back(read_item(st));
  return "{\"items\":" + items_json(people, items.row_extras(people)) + "}";
}

// Which items the person read lists, one rule per list (a closed item leaves the lists of
// work still to do, but meetings and notes are history and stay):
//   waiting_from          open waiting-fors where the person is the one who delivers
//                         (`responsible`); a waiting-for they only take part in is not
//                         waiting *on* them.
//   committed_requester   open commitments of the user (anything but waiting-fors,
//                         agendas, meetings, notes and people) the person asked for.
//   committed_deliver_to  the same, to be delivered to the person. An item can be in
//                         both; the page shows it once.
//   agendas               open agenda items linked to the person in any role.
//   involved              open projects and actions the person takes part in or is
//                         responsible for.
//   meetings              meetings with the person in any role, open or not, latest first;
//                         each row carries its participants under `people`.
//   notes                 notes about the person, open or not, newest first.
// Open work is ordered by due date (undated last), then by when it was made.
Result<std::string> person_page(Items& items, const std::string& id) {
  const Item person = TRY(load_person(items, id));
  const auto extras = items.row_extras({person});
  const std::string by_due = "(i.due_date IS NULL), i.due_date, i.seq";
  const std::string commitments =
      "i.type NOT IN ('waiting', 'agenda', 'meeting', 'note', 'person')";
  // Keys in name order, as the rest of the answers.
  std::string out = "{\"agendas\":";
  out += linked_items(items, id, "i.type = 'agenda'", {}, true, "i.seq");
  out += ",\"committed_deliver_to\":";
  out += linked_items(items, id, commitments, {"deliver_to"}, true, by_due);
  out += ",\"committed_requester\":";
  out += linked_items(items, id, commitments, {"requester"}, true, by_due);
  out += ",\"involved\":";
  out += linked_items(items, id, "i.type IN ('project', 'action')", {"involved", "responsible"},
                      true, by_due);
  out += ",\"meetings\":";
  out += linked_items(items, id, "i.type = 'meeting'", {}, false, "i.happens_at DESC, i.seq DESC");
  out += ",\"notes\":";
  out += linked_items(items, id, "i.type = 'note'", {}, false, "i.seq DESC");
  out += ",\"person\":";
  write_item(out, person, &extras[0]);
  out += ",\"waiting_from\":";
  out += linked_items(items, id, "i.type = 'waiting'", {"responsible"}, true,
                      "(i.follow_up_date IS NULL), i.follow_up_date, i.seq");
  out += '}';
  return out;
}

Result<void> delete_person(Items& items, const std::string& id, const nlohmann::json& body) {
  const Item person = TRY(load_person(items, id));
  static const RevisionMessages kPersonRevision{
      "Informe a revisão da pessoa para apagar.",
      "A pessoa foi alterada. Recarregue a ficha antes de apagar."};
  TRY_OK(require_revision(body, person.revision, kPersonRevision));
  // The items that lose a link or a relation say so in their own history and get a
  // new revision, so that a page still showing the link reloads before editing.
  Database& db = items.db();
  const std::string& account = items.actor().account_id;
  std::set<std::string> touched;
  {
    auto st = db.prepare(people_sql::kLinksOfPerson);
    st.bind_all(id, account);
    while (st.step()) {
      items.add_event(st.text(0), "person_removed", st.text(1), id, std::nullopt, person.title);
      touched.insert(st.text(0));
    }
  }
  {
    auto st = db.prepare(people_sql::kRelationsOfPerson);
    st.bind_all(id, account);
    while (st.step()) {
      items.add_event(st.text(0), "relation", st.text(1), id, std::nullopt, person.title);
      touched.insert(st.text(0));
    }
  }
  for (const auto& item_id : touched) items.touch(item_id);
  // Links, relations, notes and history of the person go with it (foreign keys).
  db.run(people_sql::kDeletePerson, id, account);
  return {};
}

}  // namespace orvane::service

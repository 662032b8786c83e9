/*
 * Carries out the changes a user can ask for on one item. Each function loads the item, checks the
 * request against that copy, writes through Items or a statement from items_sql, and returns a
 * JSON answer or a failure with an HTTP status. The loaded copy does not follow the writes, so it
 * still holds the old values when events are recorded. Functions that write with their own SQL add
 * the history event and call touch themselves; status changes go through set_status and field undo
 * through patch.
 */
#include "items/item_actions.h"

#include <algorithm>
#include <array>

#include "items/sql.h"
#include "items/tags.h"
#include "items/vocabulary.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace orvane::service {

namespace {

// A missing key, a value that is not a string and a blank string all give "", so callers need only
// test for empty. contains must run first, since operator[] on a const json is undefined for a
// missing key.
std::string text_field(const json& body, const char* key) {
  return body.contains(key) && body[key].is_string() ? trim(body[key].get<std::string>())
                                                     : std::string();
}

bool is_project_like(const Item& item) {
  return item.type == "project" || item.type == "goal";
}

// Items that wait on `id` through depends_on and are still open.
std::vector<ItemRef> dependents(Items& items, const std::string& id) {
  std::vector<ItemRef> out;
  auto st = items.db().prepare(items_sql::kDependents);
  st.bind_all(id, items.actor().account_id);
  while (st.step())
    if (!is_closed_status(st.text(2))) out.push_back({st.text(0), st.text(1), st.text(2)});
  return out;
}

// The fields revert_event can restore through a patch. Status has its own branch there, and a
// change to any field not listed is refused.
constexpr std::array kUndoableFields = {
    "tags",          "title",      "due_date", "follow_up_date", "review_date",       "focus_date",
    "waiting_since", "project_id", "goal_id",  "outcome",        "definition_of_done"};

}  // namespace

// Each branch checks the state it needs and returns, so an unknown action falls through to the 404
// at the end. Only complete answers with data; the others return an empty object.
Result<json> run_status_action(Items& items, const std::string& id, const std::string& action,
                               const json& body) {
  const Item item = TRY(items.load(id));
  const std::string type = item.type, status = item.status;
  const bool closed = is_closed_status(status);
  const std::string note = text_field(body, "note");

  if (action == "complete") {
    // An empty target means the type has no completed state. The message names the status when the
    // item is already closed, and the type otherwise.
    const std::string target = completed_status(type);
    if (target.empty() || closed)
      return fail(400, format_message("Conclusão não se aplica a {0}.", {closed ? status : type}));
    // The open dependents are listed before the change and tested after it, so is_blocked sees
    // this item's new status. One that is still blocked, say by a second open dependency, is left
    // out of the answer.
    const auto waiting = dependents(items, id);
    items.set_status(item, target, note);
    json unblocked = json::array();
    for (const auto& d : waiting)
      if (!items.is_blocked(d.id))
        unblocked.push_back({{"id", d.id}, {"title", d.title}, {"status", d.status}});
    return json{{"unblocked", unblocked}};
  }
  if (action == "cancel") {
    if (closed) return fail(400, format_message("Cancelamento não se aplica a {0}.", {status}));
    items.set_status(item, cancelled_status(type), note);
    return json::object();
  }
  if (action == "adopt") {
    if (status != "suggested") return fail(400, "Somente sugestões podem ser adotadas.");
    // The note in the request is not used here; history gets this fixed text.
    items.set_status(item, initial_status(type), "Sugestão adotada como compromisso.");
    return json::object();
  }
  if (action == "reopen") {
    if (!closed) return json::object();  // already open: nothing to do
    items.set_status(item, initial_status(type), note);
    return json::object();
  }
  if (action == "pause") {
    if (!is_project_like(item) || closed) return fail(400, "Pausa se aplica a projetos e goals.");
    // Pausing twice succeeds, but the second call writes nothing. Archive below treats a repeat
    // the same way.
    if (status != "paused") items.set_status(item, "paused", note);
    return json::object();
  }
  if (action == "resume") {
    if (!is_project_like(item) || status != "paused")
      return fail(400, "Retomada se aplica a projetos e goals.");
    items.set_status(item, "active", note);
    return json::object();
  }
  if (action == "archive") {
    // Only kinds that keep an archive (projects, goals, someday, people, notes,
    // references); an archived action or waiting-for would be a state no page shows.
    if (!status_allowed(type, "archived"))
      return fail(400, format_message("Status \"{0}\" inválido para {1}.", {"archived", type}));
    if (status != "archived") items.set_status(item, "archived", note);
    return json::object();
  }
  return fail(404, "Rota não encontrada.");
}

// Creates a new action or project from a someday item, links it to its source and closes the
// source as promoted. The source's status changes last, so if creating or linking fails, the
// source is still open.
Result<json> promote_item(Items& items, const std::string& id, const json& body) {
  const Item item = TRY(items.load(id));
  if (item.type != "someday")
    return fail(400, "Somente itens de Someday/Maybe podem ser promovidos.");
  if (item.closed()) return fail(409, "Este item já foi encerrado ou promovido.");
  const std::string to = text_field(body, "type");
  if (to != "action" && to != "project") return fail(400, "Informe o destino.");
  std::string title = text_field(body, "title");
  if (title.empty()) title = item.title;

  json draft = {{"type", to},
                {"title", title},
                {"content", item.content},
                {"tags", body.contains("tags") ? body["tags"] : json(item.tag_list())}};
  // The due date comes from the request and applies only to an action; the outcome comes from the
  // source and applies only to a project.
  if (to == "action" && body.contains("due_date")) draft["due_date"] = body["due_date"];
  if (to == "project" && item.outcome) draft["outcome"] = *item.outcome;
  const Item created =
      TRY(items.create(draft, format_message("Promovida do Someday/Maybe {0}.", {item.title})));
  TRY_OK(items.add_relation(created, id, "originated_from"));
  items.reset_revision(created.id);
  items.set_status(item, "promoted", format_message("Promovida para {0}.", {title}));
  // Loaded again because `created` was taken before the relation was added and the revision reset.
  const Item promoted = TRY(items.load(created.id));
  json answer = json::object();
  // item_json returns text; parsing it puts the item in the answer as an object rather than as a
  // quoted string.
  answer["item"] = json::parse(item_json(promoted));
  return answer;
}

// Changes the type of an item in place, so it keeps its id, and gives it the initial status of the
// new type. The person and the follow-up date are checked before the first write, so a bad one
// leaves the item unmoved.
Result<json> move_item(Items& items, const std::string& id, const json& body) {
  const Item item = TRY(items.load(id));
  const std::string from = item.type;
  const std::string to = text_field(body, "to");
  if (to.empty()) return fail(400, "Informe o destino.");
  const bool movable = from == "action" || from == "waiting" || from == "someday";
  const bool target_ok = to == "action" || to == "waiting" || to == "someday";
  if (!movable || !target_ok || to == from || item.closed())
    return fail(400, format_message("Não é possível mover {0} para {1}.", {from, to}));

  std::optional<std::string> person_id;
  // An empty person_id counts as not given. One that does not load and one that is not a person
  // get the same 404.
  if (body.contains("person_id") && body["person_id"].is_string() &&
      !body["person_id"].get<std::string>().empty()) {
    person_id = body["person_id"].get<std::string>();
    auto person = items.load(*person_id);
    if (!person || person->type != "person")
      return fail(404, format_message("Pessoa {0} não encontrada.", {*person_id}));
  }
  std::optional<std::string> follow_up;
  if (body.contains("follow_up_date"))
    follow_up = TRY(Items::date_value("follow_up_date", body["follow_up_date"]));

  const std::string status = initial_status(to);
  Database& db = items.db();
  db.run(items_sql::kMove, to, status, id, items.actor().account_id);
  const std::string note = text_field(body, "note");
  items.add_event(id, "moved", std::string("type"), from, to,
                  note.empty() ? format_message("Movida de {0} para {1}.", {from, to}) : note);
  // item.status is still the status before the move, which is what this event needs as its old
  // value.
  if (item.status != status)
    items.add_event(id, "status", std::string("status"), item.status, status, std::nullopt);
  if (to == "waiting") {
    // The dates a waiting-for needs change with the move; history keeps them so that
    // they can be read and undone like any edit.
    const std::pair<const char*, std::optional<std::string>> dates[] = {
        {"waiting_since", item.waiting_since.value_or(items.today())},
        {"follow_up_date", follow_up ? follow_up : item.follow_up_date},
    };
    // A date already set stays: waiting_since falls back to today only when the item has none, and
    // follow_up_date changes only when the request gives one. Equal values are skipped, so history
    // gets no empty edits.
    for (const auto& [field, value] : dates) {
      const auto before = item.field_text(field);
      if (before == value) continue;
      // The column names come from the fixed list above.
      db.run(items_sql::update_column(field), value, id, items.actor().account_id);
      items.add_event(id, "updated", std::string(field), before, value, std::nullopt);
    }
    // The person is linked only when the target is waiting; for other targets the id is checked
    // and then ignored.
    if (person_id)
      TRY_OK(items.link_people(id, json::array({{{"id", *person_id}, {"role", "responsible"}}}),
                               true));
  }
  items.touch(id);
  return json::object();
}

// Records the result of chasing a waiting item. "waiting" keeps it open and needs a new date;
// "resolved" and "cancelled" close it with that status. The note is required in all three cases.
Result<json> follow_up_item(Items& items, const std::string& id, const json& body) {
  const Item item = TRY(items.load(id));
  if (item.type != "waiting" || item.status != "waiting")
    return fail(400, "Acompanhamento se aplica a itens em Waiting.");
  const std::string note = text_field(body, "note");
  const std::string result = text_field(body, "result");
  if (note.empty()) return fail(400, "Registre o resultado do acompanhamento.");
  if (result == "waiting") {
    // A missing key is passed on as null, so leaving the date out and sending null end in the same
    // refusal below.
    auto next = TRY(Items::date_value("next_follow_up", body.contains("next_follow_up")
                                                            ? body["next_follow_up"]
                                                            : json(nullptr)));
    if (!next) return fail(400, "Defina o próximo follow-up para manter a espera ativa.");
    items.db().run(items_sql::kSetFollowUp, *next, id);
    // Naming the field lets revert_event see this as a later change of follow_up_date. The event
    // itself cannot be undone there, because its kind is neither "status" nor "updated".
    items.add_event(id, "follow_up", std::string("follow_up_date"), item.follow_up_date, *next,
                    format_message("Acompanhamento: {0}", {note}));
    items.touch(id);
    return json::object();
  }
  if (result != "resolved" && result != "cancelled") return fail(400, "Informe o destino.");
  items.add_event(id, "follow_up", std::nullopt, std::nullopt, std::nullopt,
                  format_message("Acompanhamento ({0}): {1}", {result, note}));
  items.set_status(item, result, note);
  return json::object();
}

// Undoes one history entry by writing the old value back as a new change; the entry itself stays.
// A status goes back through set_status, a listed field through patch. The answer is 409 when the
// item has moved on since the event, and 400 when this kind of event or value cannot be restored.
Result<json> revert_event(Items& items, const std::string& id, const std::string& event_id) {
  const Item item = TRY(items.load(id));
  auto st = items.db().prepare(items_sql::kEvent);
  st.bind_all(event_id, id, items.actor().account_id);
  if (!st.step()) return fail(404, "Evento não encontrado.");
  const std::string kind = st.text(0);
  const std::string field = st.text(1);
  const auto from = st.optional_text(2), to = st.optional_text(3);
  const std::string correction = format_message("Correção do evento {0}.", {event_id});
  constexpr const char* kCannot = "Este evento não pode ser desfeito automaticamente.";

  // A later change of the same field (an edit, a follow-up, an earlier undo) wins:
  // undoing this one now would silently throw that change away.
  auto later = items.db().prepare(items_sql::kLaterChangeOfField);
  later.bind(1, id).bind(2, st.integer(4)).bind(3, field);
  if (!field.empty() && later.step()) return fail(409, kCannot);

  if (kind == "status") {
    // Only the latest state can be undone; a later change would otherwise be lost.
    if (!from || item.status != to) return fail(409, kCannot);
    // The type may have changed since: after a move, the old status can belong to the former type
    // and be refused for the present one.
    if (!status_allowed(item.type, *from)) return fail(400, kCannot);
    items.set_status(item, *from, correction);
    return json::object();
  }
  const bool undoable =
      kind == "updated" &&
      std::find(kUndoableFields.begin(), kUndoableFields.end(), field) != kUndoableFields.end();
  if (!undoable || from == to) return fail(400, kCannot);
  // The field must still hold what the event wrote. If the event changed a title from A to B and
  // the title is now C, restoring A would lose C, so it is refused.
  if (item.field_text(field) != to) return fail(409, kCannot);

  json restored = from ? json(*from) : json(nullptr);
  // History keeps tags as JSON text, so they are parsed back into a list; with no old value the
  // list becomes empty.
  if (field == "tags") restored = from ? json::parse(*from, nullptr, false) : json::array();
  if (field == "title" && !from) return fail(400, kCannot);
  // Carries the revision loaded above, so the patch is made against the same state the checks
  // looked at.
  json patch = {{"revision", item.revision.value}, {field, restored}};
  TRY_OK(items.patch(id, patch));
  // Mark the entry the patch just wrote as the correction of the reverted one.
  items.db().run(items_sql::kMarkLastEventAsCorrection, correction, id);
  return json::object();
}

// Only the presence of `people` is checked here; the entries go to link_people as they came, and
// its failure is passed on.
Result<json> add_people(Items& items, const std::string& id, const json& body) {
  TRY_OK(items.load(id));
  if (!body.contains("people")) return fail(400, "Pessoas do item inválidas.");
  // Linking someone already linked in that role changes nothing, revision included.
  const int added = TRY(items.link_people(id, body["people"], true));
  if (added > 0) items.touch(id);
  return json::object();
}

Result<json> remove_person(Items& items, const std::string& id, const std::string& person_id,
                           const std::string& role) {
  TRY_OK(items.load(id));
  items.db().run(items_sql::kUnlinkPerson, id, person_id, role);
  // changes() reports on the latest write, so it must be read before add_event and touch run
  // statements of their own. Zero rows means there was no such link in that role.
  if (items.db().changes() == 0) return fail(404, "Vínculo não encontrado.");
  items.add_event(id, "person_removed", role, person_id, std::nullopt, std::nullopt);
  items.touch(id);
  return json::object();
}

// Only an empty target is refused here; the kind and the other item are left to
// Items::add_relation, whose result is returned as it is.
Result<json> add_relation(Items& items, const std::string& id, const json& body) {
  const Item item = TRY(items.load(id));
  const std::string to_id = text_field(body, "to_id");
  const std::string kind = text_field(body, "kind");
  if (to_id.empty()) return fail(400, format_message("Relação inválida: {0}.", {kind}));
  return items.add_relation(item, to_id, kind);
}

Result<json> remove_relation(Items& items, const std::string& id, const std::string& relation_id) {
  TRY_OK(items.load(id));
  auto st = items.db().prepare(items_sql::kRelationOfItem);
  st.bind(1, relation_id).bind(2, items.actor().account_id).bind(3, id);
  if (!st.step()) return fail(404, "Relação não encontrada.");
  // Taken from the row before it is deleted, because the event below still needs them.
  const std::string from = st.text(0), to = st.text(1), kind = st.text(2);
  items.db().run(items_sql::kDeleteRelation, relation_id);
  // The item may be either end. For a relation from A to B removed through B, the event names A.
  const std::string other = from == id ? to : from;
  items.add_event(id, "relation", kind, other, std::nullopt, std::nullopt);
  items.touch(id);
  return json::object();
}

namespace {
constexpr std::size_t kMaxNoteLength = 100000;

// Blankness is judged on the trimmed text, but the text is returned untrimmed, so a note keeps its
// leading and trailing spaces.
Result<std::string> note_content(const json& body) {
  if (!body.contains("content") || !body["content"].is_string() ||
      trim(body["content"].get<std::string>()).empty())
    return fail(400, "A nota não pode ficar vazia.");
  std::string content = body["content"];
  // Counts code points, not bytes: "ã" counts once though it takes two bytes in UTF-8. Exactly
  // 100000 is still accepted.
  if (code_point_count(content) > kMaxNoteLength)
    return fail(400, "A nota deve ter no máximo 100.000 caracteres.");
  return content;
}
}  // namespace

Result<json> add_note(Items& items, const std::string& id, const json& body) {
  TRY_OK(items.load(id));
  const std::string content = TRY(note_content(body));
  const std::string note_id = new_ulid();
  const std::string at = now_iso();
  // The same time and name are bound twice, so both pairs start out equal in a new note.
  items.db().run(items_sql::kInsertNote, note_id, items.actor().account_id, id, content, at,
                 items.actor().name, at, items.actor().name);
  items.add_event(id, "note", std::nullopt, std::nullopt, note_id, content);
  items.touch(id);
  return json{{"note", {{"id", note_id}}}};
}

// A note has a revision of its own, checked apart from the item's. That check comes before the one
// on the content, so an outdated edit is refused as such even when its text is also invalid.
Result<json> edit_note(Items& items, const std::string& id, const std::string& note_id,
                       const json& body) {
  TRY_OK(items.load(id));
  auto st = items.db().prepare(items_sql::kNote);
  st.bind_all(note_id, id, items.actor().account_id);
  if (!st.step()) return fail(404, "Nota não encontrada.");
  static const RevisionMessages kNoteRevision{"Informe a revisão da nota.",
                                              "A nota foi alterada. Recarregue antes de salvar."};
  TRY_OK(require_revision(body, Revision{st.integer(0)}, kNoteRevision));
  const std::string content = TRY(note_content(body));
  // Saving the same text again succeeds without a write, an event or a touch, so the item's
  // revision stays as it is.
  if (content == st.text(1)) return json::object();
  items.db().run(items_sql::kUpdateNote, content, now_iso(), items.actor().name, note_id);
  // The event carries only the note's id, unlike the one from add_note, which also holds the text.
  items.add_event(id, "note_updated", std::nullopt, std::nullopt, note_id, std::nullopt);
  items.touch(id);
  return json::object();
}

}  // namespace orvane::service

/*
 * Validates JSON input for items, stores it, and records the changes as history events. Creating
 * and patching both check their fields before the first write, using the same date, timestamp and
 * reference checks, which report errors as results with an HTTP status. Reads and writes act for
 * the account and name in actor_. Field edits, status changes and new relations write an event and
 * call touch, which moves the revision that require_revision later compares with the one a client
 * sends.
 */
#include "items/items.h"

#include <algorithm>

#include "items/limits.h"
#include "items/sql.h"
#include "items/tags.h"
#include "items/vocabulary.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace orvane::service {

namespace {

// Fields a PATCH may change, each with how its value is checked.
enum class FieldKind { Text, RequiredText, Date, Timestamp, Reference, Tags, Flag };

// This is the whole list of what patch accepts, and the names are also used as column names in its
// update statement. Status and type are absent, so a patch naming them is refused; status changes
// go through set_status.
const std::vector<std::pair<std::string, FieldKind>>& editable_fields() {
  static const std::vector<std::pair<std::string, FieldKind>> v = {
      {"title", FieldKind::RequiredText},
      {"content", FieldKind::Text},
      {"tags", FieldKind::Tags},
      {"needs_review", FieldKind::Flag},
      {"review_note", FieldKind::Text},
      {"project_id", FieldKind::Reference},
      {"goal_id", FieldKind::Reference},
      {"due_date", FieldKind::Date},
      {"follow_up_date", FieldKind::Date},
      {"review_date", FieldKind::Date},
      {"focus_date", FieldKind::Date},
      {"waiting_since", FieldKind::Date},
      {"happens_at", FieldKind::Timestamp},
      {"completed_at", FieldKind::Timestamp},
      {"outcome", FieldKind::Text},
      {"definition_of_done", FieldKind::Text},
      {"source_url", FieldKind::Text},
  };
  return v;
}

// No value means the field is not editable, which patch turns into a 400.
std::optional<FieldKind> field_kind(const std::string& name) {
  for (const auto& [n, k] : editable_fields())
    if (n == name) return k;
  return std::nullopt;
}

}  // namespace

// Strings come out without quotes, and arrays and numbers as compact JSON, so a tag list reads as
// ["a","b"]. patch compares these texts to decide whether a field changed.
std::optional<std::string> value_text(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return v.dump();
}

// The calendar day in the actor's time zone, which can differ from the UTC day around midnight.
std::string Items::today() const {
  return today_in(actor_.timezone, now_ms());
}

Result<void> require_revision(const json& body, Revision current, const RevisionMessages& m) {
  // Only a JSON integer counts as given; "3" or 3.0 is treated like a missing revision.
  const bool given = body.contains("revision") && body["revision"].is_number_integer();
  if (!given && !m.missing.empty()) return fail(400, m.missing);
  // With the record at revision 5, a body saying 4 gets a 409 that carries 5, so the client knows
  // what it has to catch up with.
  if (!given || body["revision"].get<std::int64_t>() != current.value)
    return fail(409, m.stale, {{"revision", current.value}});
  return {};
}

// The account is bound along with the id, so an item of another account gives the same 404 as one
// that does not exist.
Result<Item> Items::load(const std::string& id) {
  static const std::string sql = items_sql::with_columns(items_sql::kLoad);
  auto st = db_.prepare(sql);
  st.bind_all(id, actor_.account_id);
  if (!st.step()) return fail(404, format_message("Registro {0} não encontrado.", {id}));
  return read_item(st);
}

// Adds the history entry only. Callers that change the record call touch themselves, once, however
// many events they add.
std::string Items::add_event(const std::string& item_id, const std::string& kind,
                             const std::optional<std::string>& field,
                             const std::optional<std::string>& from,
                             const std::optional<std::string>& to,
                             const std::optional<std::string>& note) {
  const std::string id = "E-" + new_ulid();
  db_.run(items_sql::kAddEvent, id, actor_.account_id, item_id, kind, field, from, to, note,
          now_iso(), actor_.name);
  return id;
}

void Items::touch(const std::string& item_id) {
  db_.run(items_sql::kTouch, now_iso(), actor_.name, item_id, actor_.account_id);
}

void Items::reset_revision(const std::string& item_id) {
  db_.run(items_sql::kResetRevision, item_id);
}

void Items::set_status(const Item& item, const std::string& status, const std::string& note) {
  const std::string& id = item.id;
  // Refers to the item as it was loaded, so it still holds the old status after the update below
  // and can serve as the event's from value.
  const std::string& previous = item.status;
  std::optional<std::string> completed_at;
  // Moving from one closed status to another keeps the first completion time. Closing an open item
  // stamps the current time, and reopening leaves the value empty, which clears the column.
  if (is_closed_status(status))
    completed_at = item.completed_at && is_closed_status(previous) ? *item.completed_at : now_iso();
  db_.run(items_sql::kSetStatus, status, completed_at, id, actor_.account_id);
  touch(id);
  add_event(id, "status", std::string("status"), previous, status,
            note.empty() ? std::nullopt : std::optional<std::string>(note));
}

std::vector<ItemRef> Items::blockers(const std::string& id) {
  // The text is built once with one placeholder per closed status. The item id is parameter 1, so
  // the statuses start at 2.
  static const std::string sql = items_sql::blockers(closed_statuses().size());
  auto st = db_.prepare(sql);
  st.bind(1, id);
  int i = 2;
  for (const auto& s : closed_statuses()) st.bind(i++, s);
  std::vector<ItemRef> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
  return out;
}

// The item's own status is not tested here, whereas read_full also requires the item to be open
// before it reports it as blocked.
bool Items::is_blocked(const std::string& id) {
  return !blockers(id).empty();
}

// Success has two forms: an empty optional for null or "", which clears the date, and the text
// itself for a valid date. Anything else, a number included, is a 400 that quotes the input.
Result<std::optional<std::string>> Items::date_value(const std::string& field, const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (v.is_string() && v.get<std::string>().empty()) return std::optional<std::string>();
  if (!v.is_string() || !is_iso_date(v.get<std::string>()))
    return fail(400, format_message("Data inválida em {0}: \"{1}\" (use AAAA-MM-DD).",
                                    {field, v.is_string() ? v.get<std::string>() : v.dump()}));
  return std::optional<std::string>(v.get<std::string>());
}

Result<std::optional<std::string>> Items::timestamp_value(const std::string& field, const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (v.is_string() && v.get<std::string>().empty()) return std::optional<std::string>();
  // The normalised text is what gets stored, so later comparisons work on that form and not on the
  // client's spelling.
  std::string normalised;
  if (v.is_string() && parse_timestamp(v.get<std::string>(), normalised))
    return std::optional<std::string>(normalised);
  const std::string shown = v.is_string() ? v.get<std::string>() : v.dump();
  if (field == "completed_at")
    return fail(400, format_message("Data de conclusão inválida: \"{0}\".", {shown}));
  return fail(400,
              format_message("Data inválida em {0}: \"{1}\" (use AAAA-MM-DD).", {field, shown}));
}

// Null and "" clear the reference. A target that is missing, in another account or of the wrong
// type gives the same 400.
Result<std::optional<std::string>> Items::reference_value(const std::string& field, const json& v) {
  if (v.is_null() || (v.is_string() && v.get<std::string>().empty()))
    return std::optional<std::string>();
  if (!v.is_string()) return fail(400, "Referência de projeto ou goal inválida.");
  auto target = load(v.get<std::string>());
  // Any name other than project_id is taken to mean a goal, so callers should pass only project_id
  // or goal_id.
  const char* want = field == "project_id" ? "project" : "goal";
  if (!target || target->type != want) return fail(400, "Referência de projeto ou goal inválida.");
  return std::optional<std::string>(v.get<std::string>());
}

// With record false no events are written; create uses that because its own creation event already
// covers the links.
Result<int> Items::link_people(const std::string& item_id, const json& people, bool record) {
  if (!people.is_array()) return fail(400, "Pessoas do item inválidas.");
  int added = 0;
  for (const auto& entry : people) {
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
      return fail(400, "Pessoas do item inválidas.");
    const std::string person_id = entry["id"];
    // A role that is absent or not a string falls back to "involved"; a string that is not a known
    // role is refused below.
    const std::string role = entry.contains("role") && entry["role"].is_string()
                                 ? entry["role"].get<std::string>()
                                 : "involved";
    auto person = load(person_id);
    if (!person || person->type != "person" || !is_person_role(role))
      return fail(400, "Pessoa não encontrada ou papel inválido.");
    db_.run(items_sql::kLinkPerson, item_id, person_id, role, now_iso());
    // Zero changes means the link was already there. This must be read right after the insert,
    // before add_event runs another statement. The same person and role listed twice therefore
    // count as 1 and leave one event.
    if (db_.changes() == 0) continue;
    ++added;
    if (record)
      add_event(item_id, "people", role, std::nullopt, person_id,
                format_message("Pessoa vinculada ({0}).", {role}));
  }
  return added;
}

// The relation belongs to the history of the from item: the event and the new revision go there,
// and the target is not touched.
Result<json> Items::add_relation(const Item& from, const std::string& to_id,
                                 const std::string& kind) {
  if (!is_relation_kind(kind)) return fail(400, format_message("Relação inválida: {0}.", {kind}));
  const std::string& from_id = from.id;
  if (to_id == from_id) return fail(400, "Um item não pode se relacionar consigo mesmo.");
  auto to = load(to_id);
  if (!to) return fail(404, "Item de destino não encontrado.");
  if (kind == "part_of" && to->type != "project")
    return fail(400, format_message("\"Parte de\" só se aplica a projetos; {0} é {1}.",
                                    {to->title, to->type}));
  {
    // Asking for a relation that exists returns its id with no event and no new revision, so
    // repeating a call is harmless. The block ends the lookup statement before the insert.
    auto existing = db_.prepare(items_sql::kFindRelation);
    existing.bind_all(from_id, to_id, kind);
    if (existing.step()) return json{{"id", existing.text(0)}};
  }
  const std::string id = new_id();
  db_.run(items_sql::kInsertRelation, id, actor_.account_id, from_id, to_id, kind, now_iso());
  add_event(from_id, "relation", kind, std::nullopt, to_id,
            format_message("Relação criada: {0}.", {kind}));
  touch(from_id);
  return json{{"id", id}};
}

// Every field is checked before the insert, so a bad value returns an error before any row is
// written. After the insert come the creation event, the people and the origin relation, all of
// which need the item's id.
Result<Item> Items::create(const json& b, const std::optional<std::string>& note) {
  // The contains test has to come first here and below: on a const json object, reading a missing
  // key with [] is undefined.
  if (!b.contains("type") || !b["type"].is_string() || !is_item_type(b["type"].get<std::string>()))
    return fail(400,
                format_message("Tipo inválido: {0}.",
                               {b.contains("type") ? value_text(b["type"]).value_or("") : ""}));
  const std::string type = b["type"];
  if (!b.contains("title") || !b["title"].is_string() ||
      trim(b["title"].get<std::string>()).empty())
    return fail(400, "Título é obrigatório.");
  // The trimmed title is stored, so a title of nothing but spaces is refused as empty.
  const std::string title = trim(b["title"].get<std::string>());
  TRY_OK(check_text_sizes(b));

  // A missing or null status keeps the type's initial one; a given status must be allowed for that
  // type.
  std::string status = initial_status(type);
  if (b.contains("status") && !b["status"].is_null()) {
    if (!b["status"].is_string() || !status_allowed(type, b["status"].get<std::string>()))
      return fail(400, format_message("Status \"{0}\" inválido para {1}.",
                                      {value_text(b["status"]).value_or(""), type}));
    status = b["status"];
  }
  // Absent and null both give an empty optional; any other non-string is a 400. The three helpers
  // below test only for the key, as the checks they call handle null themselves.
  auto text_of = [&](const char* key) -> Result<std::optional<std::string>> {
    if (!b.contains(key) || b[key].is_null()) return std::optional<std::string>();
    if (!b[key].is_string()) return fail(400, "Corpo JSON inválido.");
    return std::optional<std::string>(b[key].get<std::string>());
  };
  auto date_of = [&](const char* key) -> Result<std::optional<std::string>> {
    return b.contains(key) ? date_value(key, b[key]) : std::optional<std::string>();
  };
  auto stamp_of = [&](const char* key) -> Result<std::optional<std::string>> {
    return b.contains(key) ? timestamp_value(key, b[key]) : std::optional<std::string>();
  };
  auto ref_of = [&](const char* key) -> Result<std::optional<std::string>> {
    return b.contains(key) ? reference_value(key, b[key]) : std::optional<std::string>();
  };

  // TRY leaves create with the error as soon as one check fails, so the first bad field in this
  // order is the one reported.
  const auto content = TRY(text_of("content"));
  const auto outcome = TRY(text_of("outcome"));
  const auto definition = TRY(text_of("definition_of_done"));
  const auto source_url = TRY(text_of("source_url"));
  const auto source_kind = TRY(text_of("source_kind"));
  const auto review_note = TRY(text_of("review_note"));
  const auto subtype = TRY(text_of("subtype"));
  const auto due = TRY(date_of("due_date"));
  const auto follow_up = TRY(date_of("follow_up_date"));
  const auto review_date = TRY(date_of("review_date"));
  const auto focus = TRY(date_of("focus_date"));
  auto waiting_since = TRY(date_of("waiting_since"));
  const auto happens_at = TRY(stamp_of("happens_at"));
  auto completed_at = TRY(stamp_of("completed_at"));
  const auto project_id = TRY(ref_of("project_id"));
  const auto goal_id = TRY(ref_of("goal_id"));
  std::vector<std::string> tags;
  if (b.contains("tags") && !b["tags"].is_null()) {
    auto normalised = normalize_tag_list(b["tags"]);
    if (!normalised) return fail(400, normalised.error());
    tags = *normalised;
  }
  // Anything but a JSON true counts as false here, while patch refuses a value that is not a
  // boolean.
  const bool needs_review =
      b.contains("needs_review") && b["needs_review"].is_boolean() && b["needs_review"].get<bool>();
  // The origin must be loadable in this account. It is kept both as a column and, further down, as
  // a relation.
  std::optional<std::string> origin_id;
  if (b.contains("origin_id") && !b["origin_id"].is_null()) {
    if (!b["origin_id"].is_string() || !load(b["origin_id"].get<std::string>()))
      return fail(404, format_message("Origem {0} não encontrada.",
                                      {value_text(b["origin_id"]).value_or("")}));
    origin_id = b["origin_id"].get<std::string>();
  }
  // Defaults fill only what the caller left empty: a waiting item starts today in the actor's time
  // zone, and an item created in a closed status counts as completed now.
  if (type == "waiting" && !waiting_since) waiting_since = today();
  if (is_closed_status(status) && !completed_at) completed_at = now_iso();

  const std::string id = new_ulid();
  // Taken once, so the created and updated times of a new item are identical.
  const std::string at = now_iso();
  // The values are bound by position and must keep the order of the placeholders in kInsertItem.
  // Tags are stored as the text of a JSON array.
  db_.run(items_sql::kInsertItem, id, actor_.account_id, type, subtype, title, content.value_or(""),
          status, json(tags).dump(), due, follow_up, review_date, focus, waiting_since, happens_at,
          completed_at, project_id, goal_id, needs_review, review_note, outcome, definition,
          source_url, source_kind, origin_id, at, at, actor_.name, actor_.name);
  add_event(id, "created", std::nullopt, std::nullopt, std::nullopt, note);
  if (b.contains("people") && !b["people"].is_null()) TRY_OK(link_people(id, b["people"], false));
  if (origin_id) {
    // add_relation needs a loaded item, and it calls touch on it, which is why the revision is put
    // back afterwards.
    const Item self = TRY(load(id));
    TRY_OK(add_relation(self, *origin_id, "originated_from"));
    // The relation above counts as part of the creation, not as a later edit.
    reset_revision(id);
  }
  // Reads the row back, so the caller gets the stored values and the revision as it now stands.
  return load(id);
}

// Works in two passes: the first checks every key and collects the stored forms, the second
// writes. A bad last field therefore stops the patch before an earlier one has been saved.
Result<Item> Items::patch(const std::string& id, const json& b) {
  const Item item = TRY(load(id));
  TRY_OK(require_revision(b, item.revision, kItemRevision));
  TRY_OK(check_text_sizes(b));

  struct Change {
    std::string field;
    json value;  // stored form
  };
  std::vector<Change> changes;
  for (const auto& [key, raw] : b.items()) {
    // Already used by require_revision above, and not an editable field, so without this skip each
    // patch that carries it would be refused.
    if (key == "revision") continue;
    auto kind = field_kind(key);
    if (!kind) return fail(400, format_message("Campo {0} não pode ser alterado.", {key}));
    json value;
    switch (*kind) {
      case FieldKind::RequiredText:
        if (!raw.is_string() || trim(raw.get<std::string>()).empty())
          return fail(400, "Título não pode ficar vazio.");
        value = trim(raw.get<std::string>());
        break;
      case FieldKind::Text:
        if (!raw.is_null() && !raw.is_string()) return fail(400, "Corpo JSON inválido.");
        value = raw;
        // Content is kept as empty text instead of null, as create does.
        if (key == "content" && raw.is_null()) value = "";
        break;
      case FieldKind::Date: {
        auto v = TRY(date_value(key, raw));
        value = v ? json(*v) : json(nullptr);
        break;
      }
      case FieldKind::Timestamp: {
        auto v = TRY(timestamp_value(key, raw));
        value = v ? json(*v) : json(nullptr);
        break;
      }
      case FieldKind::Reference: {
        auto v = TRY(reference_value(key, raw));
        // reference_value does not know which item is being edited, so a project naming itself as
        // its own project has to be caught here.
        if (v && *v == id) return fail(400, "Referência de projeto ou goal inválida.");
        value = v ? json(*v) : json(nullptr);
        break;
      }
      case FieldKind::Tags: {
        auto tags = normalize_tag_list(raw);
        if (!tags) return fail(400, tags.error());
        // Held as a JSON array, which the second pass writes as text, the same form create stores.
        value = *tags;
        break;
      }
      case FieldKind::Flag:
        if (!raw.is_boolean()) return fail(400, "Corpo JSON inválido.");
        value = raw;
        break;
    }
    changes.push_back({key, value});
  }

  bool changed = false;
  for (const auto& c : changes) {
    // Both sides are compared as text, so field_text must give the same forms as value_text;
    // otherwise an unchanged field would be logged as an edit. Null and "" count as different.
    const auto before = item.field_text(c.field);
    const auto after = value_text(c.value);
    if (before == after) continue;
    // The column name comes from editable_fields(), never from the request.
    const std::string sql = items_sql::update_column(c.field);
    // Stays null when the new value is null, since no branch below applies. Booleans become 0 or
    // 1.
    Value stored = Null{};
    if (c.value.is_boolean())
      stored = static_cast<std::int64_t>(c.value.get<bool>());
    else if (c.value.is_array())
      stored = c.value.dump();
    else if (c.value.is_string())
      stored = c.value.get<std::string>();
    auto st = db_.prepare(sql);
    st.bind(1, stored).bind(2, id).bind(3, actor_.account_id);
    st.step();
    // Empty except for content. Going from no text to three characters gives a note with 0 → 3.
    std::optional<std::string> note;
    if (c.field == "content")
      note = format_message("Conteúdo atualizado ({0} → {1} caracteres).",
                            {std::to_string(code_point_count(before.value_or(""))),
                             std::to_string(code_point_count(after.value_or("")))});
    // Long texts are summarised in the note instead of copied into history.
    const bool long_text = c.field == "content";
    // One event per field that really changed, with the old and new values left out for content.
    add_event(id, "updated", c.field, long_text ? std::nullopt : before,
              long_text ? std::nullopt : after, note);
    changed = true;
  }
  // One new revision for the whole patch: changing title and due_date adds two events but calls
  // touch once. A patch that changes nothing leaves the revision alone, so other clients' copies
  // do not go stale.
  if (changed) touch(id);
  return load(id);
}

}  // namespace orvane::service

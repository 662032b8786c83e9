// Import of a JSON document (an export of this service, or anything with `source` and
// `items` in the same shape). Everything is checked before anything is written, so a
// refused document changes nothing; the writes then run in one transaction.
//
// Records are matched "from the same source": the first import of a record makes an
// item and remembers (account, source, original id) → item, so importing the same
// source again finds it. A document exported from this very account matches its own
// items by id.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "captures/captures.h"
#include "items/limits.h"
#include "items/tags.h"
#include "items/vocabulary.h"
#include "transfer/sql.h"
#include "transfer/transfer.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace orvane::service {

namespace {

using nlohmann::json;

// The three limits below are checked while the document is still only being read. The first two
// count list entries.
constexpr std::size_t kMaxRelations = 50000;
constexpr std::size_t kMaxTagCatalogue = 5000;
// Counted in bytes, since it is compared with std::string::size(). It bounds item ids and also the
// `source` name.
constexpr std::size_t kMaxIdLength = 200;

// Optional text columns copied as they are, in the order of the insert after `tags`.
constexpr std::string_view kTextFields[] = {"due_date",     "follow_up_date", "review_date",
                                            "focus_date",   "waiting_since",  "happens_at",
                                            "completed_at", "period"};
// Bound after the snapshot and needs_review columns, hence a list apart from kTextFields. These
// get no date check: plan_fields asks only that each is a string, null or absent.
constexpr std::string_view kTrailingTextFields[] = {
    "review_note", "outcome", "definition_of_done", "source_url", "source_ref", "source_kind"};

// `person` is the id used in the file and goes through target_of before it is written.
// `created_at` is already normalised, with the item's own creation time standing in when the link
// has none.
struct PersonLink {
  std::string person, role, created_at;
};

// What happens to a record. Insert writes a new item with its notes and history. Update overwrites
// the fields, references and people of a matched item. Keep leaves the matched item's fields alone
// but still saves the link to it. Skip marks an unknown type: nothing is written for it and it has
// no target.
enum class Plan { Insert, Update, Keep, Skip };

// One record of the file after checking, holding the values the write steps bind. plan_items fills
// it from the JSON, and match_existing later settles `plan` and `target`. For a skipped record
// only record, original_id, type and plan are set.
struct PlannedItem {
  // Points into the caller's document, which has to outlive the plan. The write steps go back
  // through it for title, content, notes and history.
  const json* record = nullptr;
  std::string original_id, type, status, tags, snapshot_text;
  bool has_snapshot = false;
  std::optional<std::string> subtype;
  // The keys are views of the literals in kTextFields and kTrailingTextFields, so they stay valid.
  // plan_fields stores an entry for every name, empty ones included, because bind_fields reads
  // them with at(), which throws on a missing key.
  std::map<std::string_view, std::optional<std::string>> texts;
  std::string created_at, updated_at;
  std::optional<std::string> created_by, updated_by;
  bool needs_review = false;
  // References by the file's ids.
  std::optional<std::string> project, goal, origin;
  std::vector<PersonLink> people;
  // Insert is provisional until match_existing has looked for an item already in the account.
  Plan plan = Plan::Insert;
  std::string target;  // the item in this account
};

// Absent and null both give an empty value and leave `ok` alone. Any other non-string also gives
// an empty value but clears `ok`. The flag is never set back to true here, so a caller can read
// several fields and test it once at the end.
std::optional<std::string> optional_text(const json& record, std::string_view name, bool& ok) {
  const auto it = record.find(name);
  if (it == record.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    ok = false;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// Absent or null yields `fallback` exactly as given, without parsing it. A value that is present
// must be a string that parse_timestamp accepts; otherwise the error quotes it, using dump() for
// non-strings, so 5 is shown as "5".
Result<std::string> timestamp_of(const json& record, std::string_view name,
                                 const std::string& fallback) {
  const auto it = record.find(name);
  if (it == record.end() || it->is_null()) return fallback;
  std::string normalised;
  if (!it->is_string() || !parse_timestamp(it->get<std::string>(), normalised))
    return fail(400, format_message("Data inválida em {0}: \"{1}\" (use AAAA-MM-DD).",
                                    {std::string(name),
                                     it->is_string() ? it->get<std::string>() : it->dump()}));
  return normalised;
}

// Runs one import in three stages: plan the records from the JSON, decide which item each becomes,
// then write. The stages talk through planned_ and the id maps, so each relies on the ones before
// it. It keeps references to the database, request and document, and is good for one run, as run()
// moves the result out and nothing resets the maps.
class Importer {
 public:
  Importer(Database& db, const ImportRequest& request, const json& document)
      : db_(db), request_(request), document_(document), now_(now_iso()) {}

  // The first three steps can refuse the document and come before the transaction. match_existing
  // and name_relations then fix every target id, so the write steps can refer to records in any
  // order. Items go in before references, people and relations, because those may name an item
  // that stands later in the file.
  Result<ImportResult> run() {
    TRY_OK(check_document());
    TRY_OK(plan_items());
    TRY_OK(resolve_references());
    match_existing();
    name_relations();
    Transaction tx(db_);
    write_items();
    write_references_and_links();
    write_relations();
    tx.commit();
    return std::move(result_);
  }

 private:
  Result<void> check_document() {
    // On a JSON value that is not an object, find() returns end(), so searching before the
    // is_object test does no harm.
    const auto items = document_.find("items");
    if (!document_.is_object() || items == document_.end() || !items->is_array())
      return fail(400, "Payload de importação inválido: falta a lista de itens.");
    const auto source = document_.find("source");
    if (source == document_.end() || !source->is_string() ||
        trim(source->get<std::string>()).empty() ||
        source->get<std::string>().size() > kMaxIdLength)
      return fail(400, "Origem de importação inválida.");
    source_ = source->get<std::string>();
    if (items->size() > kImportMaxItems) return fail(413, "Payload acima do limite de 5000 itens.");
    if (const auto rel = document_.find("relations"); rel != document_.end() && !rel->is_null()) {
      if (!rel->is_array() || rel->size() > kMaxRelations)
        return fail(400, format_message("Lista {0} inválida ou acima de {1} registros.",
                                        {"relations", std::to_string(kMaxRelations)}));
    }
    // Absent and null pass. When present, the list must be an array of strings only; a single
    // number in it refuses the document.
    if (const auto tags = document_.find("tags"); tags != document_.end() && !tags->is_null()) {
      const bool names = tags->is_array() && std::all_of(tags->begin(), tags->end(),
                                                         [](auto& t) { return t.is_string(); });
      if (!names || tags->size() > kMaxTagCatalogue)
        return fail(400, "Catálogo de tags inválido ou acima de 5000 nomes.");
    }
    return {};
  }

  Result<void> plan_items() {
    // Indexing a const json needs the key to exist, which check_document has made sure of.
    const json& items = document_["items"];
    planned_.reserve(items.size());
    for (const json& record : items) {
      if (!record.is_object()) return fail(400, "Item de importação inválido.");
      const auto id = record.find("id");
      if (id == record.end() || !id->is_string() || id->get<std::string>().empty() ||
          id->get<std::string>().size() > kMaxIdLength)
        return fail(400, "Item de importação inválido.");
      const auto type = record.find("type");
      const auto title = record.find("title");
      if (type == record.end() || title == record.end() || !type->is_string() ||
          !title->is_string())
        return fail(400, "Tipo e título de importação precisam ser textos.");
      PlannedItem p;
      p.record = &record;
      p.original_id = id->get<std::string>();
      // The index is taken before the push, so it is right only if each record that gets this far
      // is pushed or ends the import. The test comes before the type check, so a repeated id
      // refuses the document even when its type is unknown.
      if (!by_original_.emplace(p.original_id, planned_.size()).second)
        return fail(400, "Identificador repetido na importação.");
      p.type = type->get<std::string>();
      if (!is_item_type(p.type)) {
        result_.warnings.push_back(
            format_message("Tipo inválido ignorado: \"{0}\" ({1}).", {p.type, p.original_id}));
        // An unknown type costs only this record, not the import. It is still pushed, to keep the
        // indexes in by_original_ true and to let other records name it without being refused. Its
        // remaining fields are not checked, so a bad date in it does no harm.
        p.plan = Plan::Skip;
        ++result_.skipped;
        planned_.push_back(std::move(p));
        continue;
      }
      TRY_OK(plan_fields(p, record));
      planned_.push_back(std::move(p));
    }
    return {};
  }

  // Turns one record into values ready to bind. A bad status is replaced with a warning; the other
  // problems found here refuse the whole document. Needs `p.type` to be set and valid, and `title`
  // to be a string.
  Result<void> plan_fields(PlannedItem& p, const json& record) {
    if (trim(record["title"].get<std::string>()).empty())
      return fail(400, "Item de importação inválido.");
    TRY_OK(check_text_sizes(record));
    bool ok = true;
    const auto status = optional_text(record, "status", ok);
    // Absent or null status quietly becomes the initial one. With a status of 5, optional_text
    // returns nothing and clears `ok`, so the warning shows the dumped "5". `ok` is then restored,
    // or the test further down would refuse the item for it.
    if (!status || !status_allowed(p.type, *status)) {
      p.status = initial_status(p.type);
      if (status || !ok)
        result_.warnings.push_back(
            format_message("Status \"{0}\" inválido para {1}; usando \"{2}\".",
                           {status.value_or(record["status"].dump()), p.type, p.status}));
      ok = true;
    } else {
      p.status = *status;
    }
    p.subtype = optional_text(record, "subtype", ok);
    for (std::string_view name : kTextFields) {
      auto value = optional_text(record, name, ok);
      // Date fields must already be plain ISO dates and are stored unchanged. Timestamp fields are
      // replaced by their normalised form.
      if (value && is_date_field(name) && !is_iso_date(*value))
        return fail(400, format_message("Data inválida em {0}: \"{1}\" (use AAAA-MM-DD).",
                                        {std::string(name), *value}));
      if (value && is_timestamp_field(name)) value = TRY(timestamp_of(record, name, *value));
      p.texts[name] = std::move(value);
    }
    for (std::string_view name : kTrailingTextFields)
      p.texts[name] = optional_text(record, name, ok);
    p.created_by = optional_text(record, "created_by", ok);
    p.updated_by = optional_text(record, "updated_by", ok);
    p.project = optional_text(record, "project_id", ok);
    p.goal = optional_text(record, "goal_id", ok);
    p.origin = optional_text(record, "origin_id", ok);
    // One test covers the optional_text calls since the status was settled, so a number in
    // `subtype` or `goal_id` refuses the document here.
    if (!ok) return fail(400, "Item de importação inválido.");
    // The order matters: updated_at falls back to created_at, which falls back to the time of this
    // import. With neither given, both are now_; with only created_at, both take its value.
    p.created_at = TRY(timestamp_of(record, "created_at", now_));
    p.updated_at = TRY(timestamp_of(record, "updated_at", p.created_at));
    if (const auto nr = record.find("needs_review"); nr != record.end() && !nr->is_null()) {
      if (!nr->is_boolean()) return fail(400, "Item de importação inválido.");
      p.needs_review = nr->get<bool>();
    }
    const auto tags = record.find("tags");
    if (tags != record.end() && !tags->is_null()) {
      auto list = normalize_tag_list(*tags);
      if (!list) return fail(400, "Tags inválidas.");
      p.tags = json(*list).dump();
    } else {
      p.tags = "[]";
    }
    if (const auto snap = record.find("snapshot"); snap != record.end() && !snap->is_null()) {
      p.has_snapshot = true;
      // Any non-null JSON is kept as its serialised text. The replace handler swaps invalid UTF-8
      // for a replacement character, where the default would throw.
      p.snapshot_text = snap->dump(-1, ' ', false, json::error_handler_t::replace);
    }
    // Has to come after created_at is set, since a person link without a time of its own borrows
    // the item's.
    TRY_OK(plan_people(p, record));
    TRY_OK(check_notes_and_history(record));
    return {};
  }

  Result<void> plan_people(PlannedItem& p, const json& record) {
    const auto people = record.find("people");
    if (people == record.end() || people->is_null()) return {};
    if (!people->is_array()) return fail(400, "Pessoas do item inválidas.");
    for (const json& link : *people) {
      if (!link.is_object() || !link.contains("id") || !link["id"].is_string())
        return fail(400, "Pessoas do item inválidas.");
      const auto role = link.find("role");
      if (role == link.end() || !role->is_string() || !is_person_role(role->get<std::string>()))
        return fail(400, "Vínculo de pessoa inválido.");
      const std::string at = TRY(timestamp_of(link, "created_at", p.created_at));
      p.people.push_back({link["id"].get<std::string>(), role->get<std::string>(), at});
    }
    return {};
  }

  // Only checks; the parsed values are thrown away. write_notes_and_history reads the same JSON
  // again without testing it, so a rule loosened here must be handled there too.
  Result<void> check_notes_and_history(const json& record) {
    if (const auto notes = record.find("notes"); notes != record.end() && !notes->is_null()) {
      if (!notes->is_array()) return fail(400, "Item de importação inválido.");
      for (const json& note : *notes) {
        bool ok = note.is_object() && note.contains("content") && note["content"].is_string();
        if (ok) {
          // Called only for its effect on `ok`: absent or null authors pass, non-strings do not.
          optional_text(note, "created_by", ok);
          optional_text(note, "updated_by", ok);
        }
        if (!ok) return fail(400, "Item de importação inválido.");
        TRY_OK(timestamp_of(note, "created_at", now_));
        TRY_OK(timestamp_of(note, "updated_at", now_));
      }
    }
    if (const auto history = record.find("history");
        history != record.end() && !history->is_null()) {
      if (!history->is_array()) return fail(400, "Evento de importação inválido.");
      for (const json& event : *history) {
        bool ok = event.is_object() && event.contains("kind") && event["kind"].is_string();
        for (std::string_view name : {"field", "from_value", "to_value", "note", "actor"})
          if (ok) optional_text(event, name, ok);
        if (ok) {
          std::string at;
          // An event must carry a readable time, whereas a note may leave its times out.
          ok = event.contains("at") && event["at"].is_string() &&
               parse_timestamp(event["at"].get<std::string>(), at);
        }
        if (!ok) return fail(400, "Evento de importação inválido.");
      }
    }
    return {};
  }

  // Every reference names a record of the file or one imported before from this source.
  Result<void> resolve_references() {
    for (const PlannedItem& p : planned_) {
      if (p.plan == Plan::Skip) continue;
      // Project, goal and origin are tested alike; one id that is unknown both to the file and to
      // earlier imports refuses the document.
      for (const auto* ref : {&p.project, &p.goal, &p.origin})
        if (*ref && !known(**ref))
          return fail(400, format_message("Referência de importação inválida: {0}.", {**ref}));
      for (const PersonLink& link : p.people)
        if (!known(link.person))
          return fail(400,
                      format_message("Referência de importação inválida: {0}.", {link.person}));
    }
    return {};
  }

  // Asks the file first and the database only on a miss. A skipped record counts as known, so
  // naming it is not an error; target_of later gives nothing for it and the reference is left
  // empty.
  bool known(const std::string& original) {
    return by_original_.contains(original) || existing(original).has_value();
  }

  // The item of this account that a record of this source already became.
  std::optional<std::string> existing(const std::string& original) {
    // Misses are cached as well as hits, so an id costs at most one round of queries. That holds
    // through the write steps because save_links adds links only for ids in the file, and
    // target_of answers those before it would come here.
    if (auto it = existing_cache_.find(original); it != existing_cache_.end()) return it->second;
    std::optional<std::string> found;
    Statement link(db_, transfer_sql::kFindLink);
    link.bind_all(request_.account_id, source_, original);
    if (link.step()) found = link.text(0);
    // A saved link wins. Only when the source name is the one this account exports under is the id
    // tried as an item's own id, limited to this account.
    if (!found && source_ == export_source(request_.account_id)) {
      Statement own(db_, transfer_sql::kOwnItem);
      own.bind_all(original, request_.account_id);
      if (own.step()) found = own.text(0);
    }
    existing_cache_.emplace(original, found);
    return found;
  }

  // Settles the plan and target of each record that is not skipped. Nothing is written yet, but
  // new items already get their id, so references, relations and history can be translated
  // whatever the order of the file.
  void match_existing() {
    for (PlannedItem& p : planned_) {
      if (p.plan == Plan::Skip) continue;
      if (auto found = existing(p.original_id)) {
        p.target = *found;
        p.plan = request_.update_existing ? Plan::Update : Plan::Keep;
        continue;
      }
      // A person not seen before from this source is matched by name. The plan is Keep even when
      // the request asks for updates, so a shared name never overwrites the person already there.
      // save_links then ties the file's id to that person, and a later import finds them by the
      // link.
      if (p.type == "person") {
        Statement same(db_, transfer_sql::kPersonByName);
        same.bind_all(request_.account_id, (*p.record)["title"].get<std::string>());
        if (same.step()) {
          p.target = same.text(0);
          p.plan = Plan::Keep;
          result_.warnings.push_back(
              format_message("Pessoa \"{0}\" conciliada com \"{1}\" já existente.",
                             {(*p.record)["title"].get<std::string>(), same.text(1)}));
          continue;
        }
      }
      p.target = new_id();
      p.plan = Plan::Insert;
    }
  }

  // New ids for the file's relations up front, so history that names one can be re-pointed.
  void name_relations() {
    // Entries without a string id are passed over here and get an id when they are written.
    const auto relations = document_.find("relations");
    if (relations == document_.end() || !relations->is_array()) return;
    for (const json& r : *relations)
      if (r.is_object() && r.contains("id") && r["id"].is_string())
        renamed_.emplace(r["id"].get<std::string>(), new_id());
  }

  // A history value that names a record of the file (an item, note or relation) names
  // what that record became here.
  std::optional<std::string> repointed(const std::optional<std::string>& value) {
    if (!value) return value;
    if (auto it = renamed_.find(*value); it != renamed_.end()) return it->second;
    if (auto it = by_original_.find(*value); it != by_original_.end()) {
      const PlannedItem& p = planned_[it->second];
      if (p.plan != Plan::Skip) return p.target;
    }
    return value;
  }

  // Translates an id of the file into an item of this account. Empty means there was no reference
  // or the record was skipped; the file's own entry decides, without falling back to an earlier
  // import of the same id.
  std::optional<std::string> target_of(const std::optional<std::string>& original) {
    if (!original) return std::nullopt;
    if (auto it = by_original_.find(*original); it != by_original_.end()) {
      const PlannedItem& p = planned_[it->second];
      if (p.plan == Plan::Skip) return std::nullopt;
      return p.target;
    }
    return existing(*original);
  }

  // Binds 22 consecutive parameters in the column order shared by the insert and the update. From
  // `first` = 3, as in the first inserted row, it fills 3 to 24; from 2, as in the update, 2 to
  // 23. The callers number their own parameters around this, so a field added here shifts them in
  // both.
  void bind_fields(Statement& st, int first, const PlannedItem& p) {
    int i = first;
    const json& r = *p.record;
    st.bind(i++, p.type);
    st.bind(i++, p.subtype);
    st.bind(i++, r["title"].get<std::string>());
    const auto content = r.find("content");
    // Content that is missing or not a string is stored as empty text rather than refused.
    st.bind(i++, content != r.end() && content->is_string() ? content->get<std::string>()
                                                            : std::string());
    st.bind(i++, p.status);
    st.bind(i++, p.tags);
    for (std::string_view name : kTextFields) st.bind(i++, p.texts.at(name));
    if (p.has_snapshot)
      st.bind(i++, p.snapshot_text);
    else
      st.bind(i++, nullptr);
    st.bind(i++, p.needs_review);
    for (std::string_view name : kTrailingTextFields) st.bind(i++, p.texts.at(name));
  }

  // Writes `rows` many to a statement: `sql(n)` is the statement for n rows of `columns`
  // values, `bind(st, first, row)` binds one row from parameter `first` on. Every
  // statement that writes the full-text index inside a transaction makes it write its
  // pending terms out as a segment of their own; one row per statement spent most of an
  // import on that (and one link per statement grew slower with every earlier import).
  template <typename Bind>
  void write_rows(const std::vector<const PlannedItem*>& rows, std::size_t per_statement,
                  std::string (*sql)(std::size_t), std::size_t columns, Bind bind) {
    // With 450 rows and 200 per statement this runs statements of 200, 200 and 50 rows. No rows
    // means no statement, so `sql` is never asked for zero rows.
    for (std::size_t start = 0; start < rows.size(); start += per_statement) {
      const std::size_t n = std::min(per_statement, rows.size() - start);
      Statement st(db_, sql(n));
      // Parameters count from 1, so row k starts at k * columns + 1. `columns` must equal the
      // number of values `bind` sets per row, or the rows run into each other.
      for (std::size_t k = 0; k < n; ++k)
        bind(st, static_cast<int>(k * columns) + 1, *rows[start + k]);
      st.step();
    }
  }

  void insert_items() {
    std::vector<const PlannedItem*> rows;
    for (const PlannedItem& p : planned_)
      if (p.plan == Plan::Insert) rows.push_back(&p);
    // Each row takes offsets 0 to 27: target and account, the 22 of bind_fields at 2 to 23, then
    // times and authors at 24 to 27.
    write_rows(rows, 200, transfer_sql::insert_items, transfer_sql::kInsertItemColumns,
               [&](Statement& st, int first, const PlannedItem& p) {
                 st.bind(first, p.target);
                 st.bind(first + 1, request_.account_id);
                 bind_fields(st, first + 2, p);
                 st.bind(first + 24, p.created_at);
                 st.bind(first + 25, p.updated_at);
                 st.bind(first + 26, p.created_by);
                 st.bind(first + 27, p.updated_by);
               });
    result_.imported += static_cast<std::int64_t>(rows.size());
  }

  // Imported captures are found again like any other: the same words captured later
  // land on the open capture instead of making a second one.
  void save_capture_keys() {
    for (const PlannedItem& p : planned_) {
      // Kept captures are left out, as their text was not written by this import.
      if ((p.plan != Plan::Insert && p.plan != Plan::Update) || p.type != "capture") continue;
      const auto content = p.record->find("content");
      if (content == p.record->end() || !content->is_string()) continue;
      remember_capture(db_, p.target, request_.account_id,
                       capture_key(content->get<std::string>()));
    }
  }

  void write_items() {
    insert_items();
    for (PlannedItem& p : planned_) {
      if (p.plan == Plan::Update) {
        // Updates run one statement per item, unlike the inserts, because changes() reports on the
        // latest statement and each item has to be counted as updated or unchanged. It must be
        // read right after step().
        Statement st(db_, transfer_sql::kUpdateItem);
        st.bind(1, p.target);
        bind_fields(st, 2, p);
        // An update is stamped with the time of this import and the requesting actor, not with the
        // file's updated_at and updated_by.
        st.bind(24, now_);
        st.bind(25, request_.actor);
        st.step();
        if (db_.changes() > 0)
          ++result_.updated;
        else
          ++result_.unchanged;
      } else if (p.plan == Plan::Keep) {
        ++result_.unchanged;
      }
    }
    // Runs after the inserts, so the items the links point to exist.
    save_links();
    save_capture_keys();
  }

  // Which item each record of this source became.
  void save_links() {
    std::vector<const PlannedItem*> rows;
    // Kept records are included, which is how a person matched by name gains a link. Skipped ones
    // have no target to link to.
    for (const PlannedItem& p : planned_)
      if (p.plan != Plan::Skip) rows.push_back(&p);
    write_rows(rows, 500, transfer_sql::save_links, transfer_sql::kSaveLinkColumns,
               [&](Statement& st, int first, const PlannedItem& p) {
                 st.bind(first, request_.account_id);
                 st.bind(first + 1, source_);
                 st.bind(first + 2, p.original_id);
                 st.bind(first + 3, p.target);
               });
  }

  void write_references_and_links() {
    for (const PlannedItem& p : planned_) {
      if (p.plan != Plan::Insert && p.plan != Plan::Update) continue;
      // A new item was written without references; an updated one may lose its own.
      if (p.plan == Plan::Update || p.project || p.goal || p.origin) {
        Statement refs(db_, transfer_sql::kSetReferences);
        // The three are set together, so one that is absent or names a skipped record is bound as
        // null.
        refs.bind(1, target_of(p.project));
        refs.bind(2, target_of(p.goal));
        refs.bind(3, target_of(p.origin));
        refs.bind(4, p.target);
        refs.step();
      }
      for (const PersonLink& link : p.people) {
        const auto person = target_of(link.person);
        // A link to a skipped person is dropped without a warning here; the skip itself was
        // already reported.
        if (!person) continue;
        Statement st(db_, transfer_sql::kLinkPerson);
        st.bind_all(p.target, *person, link.role, link.created_at);
        st.step();
      }
      // Notes and history come with the first import only: an update must not repeat them.
      if (p.plan == Plan::Insert) write_notes_and_history(p);
    }
  }

  // Relies on check_notes_and_history having accepted this record, so `ok` and the result of
  // parse_timestamp are not looked at. Notes go before history because writing them fills
  // renamed_, which lets this item's events name its notes.
  void write_notes_and_history(const PlannedItem& p) {
    const json& r = *p.record;
    bool ok = true;
    if (const auto notes = r.find("notes"); notes != r.end() && notes->is_array()) {
      for (const json& note : *notes) {
        const std::string created = timestamp_of(note, "created_at", now_).value_or(now_);
        const std::string updated = timestamp_of(note, "updated_at", created).value_or(created);
        // Only a positive integer is kept: 3 stays 3, while 0, -2, "3" or a missing revision
        // becomes 1.
        const auto revision = note.find("revision");
        const std::string id = new_ulid();  // as notes made here are named
        if (note.contains("id") && note["id"].is_string())
          renamed_.emplace(note["id"].get<std::string>(), id);
        Statement st(db_, transfer_sql::kInsertNote);
        st.bind_all(id, request_.account_id, p.target, note["content"].get<std::string>(), created,
                    optional_text(note, "created_by", ok), updated,
                    optional_text(note, "updated_by", ok),
                    revision != note.end() && revision->is_number_integer() &&
                            revision->get<std::int64_t>() > 0
                        ? revision->get<std::int64_t>()
                        : std::int64_t{1});
        st.step();
      }
    }
    if (const auto history = r.find("history"); history != r.end() && history->is_array()) {
      for (const json& event : *history) {
        std::string at;
        parse_timestamp(event["at"].get<std::string>(), at);
        Statement st(db_, transfer_sql::kInsertEvent);
        st.bind_all("E-" + new_ulid(), request_.account_id, p.target,
                    event["kind"].get<std::string>(), optional_text(event, "field", ok),
                    repointed(optional_text(event, "from_value", ok)),
                    repointed(optional_text(event, "to_value", ok)),
                    optional_text(event, "note", ok), at, optional_text(event, "actor", ok));
        st.step();
      }
    }
  }

  // A bad relation is left out with a warning, unlike a bad item field, which refuses the
  // document. It needs the items written and their targets settled.
  void write_relations() {
    const auto relations = document_.find("relations");
    if (relations == document_.end() || !relations->is_array()) return;
    for (const json& r : *relations) {
      // Gives empty text for a missing field, a non-string or an entry that is not an object, so
      // malformed entries end in the warning below.
      auto field = [&](const char* name) {
        return r.is_object() && r.contains(name) && r[name].is_string() ? r[name].get<std::string>()
                                                                        : std::string();
      };
      const std::string from = field("from_id"), to = field("to_id"), kind = field("kind");
      if (from.empty() || to.empty() || !is_relation_kind(kind)) {
        result_.warnings.push_back(
            format_message("Relação inválida ignorada: {0} {1} {2}.", {from, kind, to}));
        continue;
      }
      const auto a = target_of(from), b = target_of(to);
      // Different ids can lead to one item: two person records with the same title may both match
      // the same existing person. A relation between them would join the item to itself, so it is
      // not written.
      if (!a || !b || *a == *b) {
        result_.warnings.push_back(
            format_message("Relação não importada ({0} → {1}): {2}",
                           {from, to, "Item de origem ou destino não encontrado."}));
        continue;
      }
      bool ok = true;
      // A time that is missing, of the wrong type or unreadable becomes now_; for relations it is
      // not an error.
      const std::string at = optional_text(r, "created_at", ok).value_or(now_);
      std::string normalised;
      const std::string original = field("id");
      const auto named = renamed_.find(original);
      Statement st(db_, transfer_sql::kInsertRelation);
      // Uses the id handed out by name_relations, since history written before this point may
      // already name it.
      st.bind_all(named != renamed_.end() ? named->second : new_id(), request_.account_id, *a, *b,
                  kind, parse_timestamp(at, normalised) ? normalised : now_);
      st.step();
      // Counted only when the statement changed a row.
      if (db_.changes() > 0) ++result_.relations_imported;
    }
  }

  Database& db_;
  const ImportRequest& request_;
  const json& document_;
  // Taken once, so every default time in one import is the same instant.
  const std::string now_;
  std::string source_;
  std::vector<PlannedItem> planned_;
  // Original id to index in planned_, skipped records included.
  std::unordered_map<std::string, std::size_t> by_original_;
  std::unordered_map<std::string, std::optional<std::string>> existing_cache_;
  std::unordered_map<std::string, std::string> renamed_;  // notes and relations
  ImportResult result_;
};

}  // namespace

// import_once serialises this as the response body and, when the request has a key, stores that
// text for repeats.
json ImportResult::to_json() const {
  return {{"imported", imported},
          {"updated", updated},
          {"unchanged", unchanged},
          {"skipped", skipped},
          {"relations_imported", relations_imported},
          {"warnings", warnings}};
}

// An error returned from here comes from the checks, before the transaction is opened. The
// Importer lives only for this call, so its references to the arguments stay valid.
Result<ImportResult> import_document(Database& db, const ImportRequest& request,
                                     const json& document) {
  return Importer(db, request, document).run();
}

}  // namespace orvane::service

// What reads add to the bare record: list-row extras and the item page's expansions.
#include <algorithm>
#include <unordered_map>

#include "gtd/items.h"
#include "gtd/vocabulary.h"

namespace orvane::service {

namespace {

// Builds the inside of an IN (...) list: 3 gives "?,?,?" and 0 gives an empty string. The caller
// must bind exactly n values, in the same order.
std::string placeholders(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s;
}

}  // namespace

// What decorate adds to each row, gathered for the whole page in a few queries.
struct Items::RowExtras {
  struct Person {
    std::string person_id, name, role;
  };
  // The four vectors run parallel to the rows passed to row_extras: entry r belongs to row r, and
  // each is sized to the page even when nothing is found.
  std::vector<std::vector<Person>> people;
  std::vector<bool> blocked;
  // Set for projects only; an empty id means the project has no next action.
  std::vector<std::optional<std::pair<std::string, std::string>>> next_action;
  // Set for people only: waiting and agenda counts.
  std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> counts;
};

// Runs one query for people and one for blocked over the whole page, then one small query per
// project and per person row, reusing a prepared statement. Results come back keyed by item id, so
// index turns an id into its row position. An empty page returns before any SQL is built.
Items::RowExtras Items::row_extras(const std::vector<RowKey>& rows) {
  RowExtras out;
  out.people.resize(rows.size());
  out.blocked.assign(rows.size(), false);
  out.next_action.resize(rows.size());
  out.counts.resize(rows.size());
  if (rows.empty()) return out;
  // The keys are views into the id strings of rows, so rows must stay unchanged while index is in
  // use.
  std::unordered_map<std::string_view, std::size_t> index;
  std::vector<std::size_t> projects, people;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    index.emplace(rows[r].id, r);
    if (rows[r].type == "project") projects.push_back(r);
    if (rows[r].type == "person") people.push_back(r);
  }
  {
    // A person is an item too, so the display name is the title of the joined item. Ordering by
    // rowid lists people in the order their links were stored.
    auto st = db_.prepare(
        "SELECT ip.item_id, ip.person_id, p.title, ip.role FROM item_people ip JOIN items p ON "
        "p.id = ip.person_id WHERE ip.item_id IN (" + placeholders(rows.size()) +
        ") ORDER BY ip.rowid");
    for (std::size_t i = 0; i < rows.size(); ++i) st.bind(static_cast<int>(i + 1), rows[i].id);
    while (st.step())
      out.people[index.at(st.text(0))].push_back({st.text(1), st.text(2), st.text(3)});
  }
  {
    // DISTINCT gives one result per item however many open dependencies it has. An item whose
    // dependencies are all closed gives no result and keeps the false assigned above.
    std::string sql =
        "SELECT DISTINCT r.from_id FROM relations r JOIN items t ON t.id = r.to_id WHERE "
        "r.kind = 'depends_on' AND r.from_id IN (" + placeholders(rows.size()) +
        ") AND t.status NOT IN (" + placeholders(closed_statuses().size()) + ")";
    auto st = db_.prepare(sql);
    // One counter runs across both lists because the ids fill the first placeholders and the
    // statuses the rest: with 2 rows and 3 closed statuses, ids take 1 to 2 and statuses 3 to 5.
    int k = 1;
    for (const auto& row : rows) st.bind(k++, row.id);
    for (const auto& s : closed_statuses()) st.bind(k++, s);
    // A closed item waits for nothing any more, whatever it once depended on.
    while (st.step()) {
      const std::size_t r = index.at(st.text(0));
      out.blocked[r] = !is_closed_status(rows[r].status);
    }
  }
  if (!projects.empty()) {
    // An action belongs to the project through its project_id or through a part_of relation. "IS
    // NULL" sorts as 0 before 1, so actions with a focus date come first, earliest first, then due
    // dates decide in the same way, and seq settles ties.
    auto st = db_.prepare(
        "SELECT i.id, i.title FROM items i WHERE i.account_id = ? AND i.type = 'action' AND "
        "i.status = 'open' AND (i.project_id = ? OR i.id IN (SELECT from_id FROM relations WHERE "
        "to_id = ? AND kind = 'part_of')) ORDER BY (i.focus_date IS NULL), i.focus_date, "
        "(i.due_date IS NULL), i.due_date, i.seq LIMIT 1");
    for (const std::size_t r : projects) {
      // LIMIT 1 leaves the statement active after its single step, and SQLite refuses new bindings
      // until it is reset.
      st.reset();
      st.bind_all(actor_.account_id, rows[r].id, rows[r].id);
      // A project without an open action still gets a value, a pair of empty strings. That keeps
      // it apart from a row of another type, whose entry stays unset.
      out.next_action[r] = st.step() ? std::make_pair(st.text(0), st.text(1))
                                     : std::make_pair(std::string(), std::string());
    }
  }
  if (!people.empty()) {
    // The same rules as the person page's lists, so a card's counts match its page.
    std::string closed;
    // The statuses are written into the SQL as quoted literals, which leaves ?1 as the only
    // parameter, shared by both subqueries. This relies on the list being the program's own
    // vocabulary with no quote in any name.
    for (const auto& c : closed_statuses()) closed += (closed.empty() ? "'" : ",'") + c + "'";
    // DISTINCT counts an item once even if the person is linked to it in several roles. Waiting
    // items count only where the person is responsible, agenda items under any role.
    auto st = db_.prepare(
        "SELECT "
        " (SELECT count(DISTINCT i.id) FROM item_people ip JOIN items i ON i.id = ip.item_id "
        "   WHERE ip.person_id = ?1 AND ip.role = 'responsible' AND i.type = 'waiting' AND "
        "   i.status NOT IN (" + closed + ")),"
        " (SELECT count(DISTINCT i.id) FROM item_people ip JOIN items i ON i.id = ip.item_id "
        "   WHERE ip.person_id = ?1 AND i.type = 'agenda' AND i.status NOT IN (" + closed + "))");
    for (const std::size_t r : people) {
      st.reset();
      st.bind(1, rows[r].id);
      // The result needs no check for an empty set: a SELECT of two counts without a FROM yields
      // one row, with zeros when nothing matches.
      st.step();
      out.counts[r] = std::make_pair(st.integer(0), st.integer(1));
    }
  }
  return out;
}

// Changes the records in place, and each must already hold id, type and status as strings. The
// keys set here must stay in step with row_fields and rows_json, which write the same row as text.
void Items::decorate(std::vector<json>& items) {
  if (items.empty()) return;
  std::vector<RowKey> rows;
  rows.reserve(items.size());
  for (const auto& item : items)
    rows.push_back({item["id"].get<std::string>(), item["type"].get<std::string>(),
                    item["status"].get<std::string>()});
  const RowExtras extras = row_extras(rows);
  for (std::size_t r = 0; r < items.size(); ++r) {
    json& item = items[r];
    item["people"] = json::array();
    for (const auto& p : extras.people[r])
      item["people"].push_back({{"person_id", p.person_id}, {"name", p.name}, {"role", p.role}});
    item["blocked"] = static_cast<bool>(extras.blocked[r]);
    // An unset entry adds no key at all, while a project with no next action gets an explicit
    // null, so a reader can tell the two apart.
    if (const auto& next = extras.next_action[r])
      item["next_action"] =
          next->first.empty() ? json(nullptr) : json{{"id", next->first}, {"title", next->second}};
    if (const auto& counts = extras.counts[r]) {
      item["waiting_count"] = counts->first;
      item["agenda_count"] = counts->second;
    }
  }
}

namespace {

// Where a list row's field comes from when writing it as text.
enum class Source { Column, People, Blocked, NextAction, WaitingCount, AgendaCount };

// For a Column field, column is the position in the row's cells; computed fields carry -1 and must
// never be used as an index.
struct Field {
  std::string name;
  Source source;
  int column;
};

// Every key a decorated row can have, in the order a JSON object dumps them (by name).
const std::vector<Field>& row_fields() {
  // Built once, on first use. Columns and computed keys are mixed and then sorted, because
  // nlohmann's default object keeps its keys sorted: "agenda_count" comes before "blocked", which
  // comes before "next_action". Names are later written without escaping, so they must not contain
  // quotes or backslashes.
  static const std::vector<Field> fields = [] {
    std::vector<Field> v;
    const auto& names = item_column_names();
    for (int c = 0; c < static_cast<int>(names.size()); ++c) v.push_back({names[c], Source::Column, c});
    v.push_back({"people", Source::People, -1});
    v.push_back({"blocked", Source::Blocked, -1});
    v.push_back({"next_action", Source::NextAction, -1});
    v.push_back({"waiting_count", Source::WaitingCount, -1});
    v.push_back({"agenda_count", Source::AgendaCount, -1});
    std::sort(v.begin(), v.end(), [](const Field& a, const Field& b) { return a.name < b.name; });
    return v;
  }();
  return fields;
}

// One column as item_from_row would read it.
struct Cell {
  // Only one of integer and text is filled, depending on the column; for a NULL both keep their
  // defaults and type alone tells.
  int type = SQLITE_NULL;
  std::int64_t integer = 0;
  std::string text;
};

}  // namespace

// Works in three passes: copy the rows out of the statement, gather the extras for all of them at
// once, then write the text. The statement must select the item columns first and in the order of
// item_column_names, since cells are found by position. No rows gives "[]".
std::string Items::rows_json(Statement& st, int limit, bool& has_more) {
  const int ncols = static_cast<int>(item_column_names().size());
  static const int kRevision = column_index("revision"), kNeedsReview = column_index("needs_review"),
                   kTags = column_index("tags"), kSnapshot = column_index("snapshot"),
                   kId = column_index("id"), kType = column_index("type"),
                   kStatus = column_index("status");
  std::vector<std::vector<Cell>> cells;
  has_more = false;
  while (st.step()) {
    // The check comes after a successful step, so one row beyond the page is fetched but not
    // copied. With limit 20, a statement yielding 21 rows fills 20 cells and sets has_more; a
    // statement that itself stops at 20 leaves it false.
    if (static_cast<int>(cells.size()) == limit) {
      has_more = true;
      break;
    }
    auto& row = cells.emplace_back(ncols);
    for (int c = 0; c < ncols; ++c) {
      Cell& cell = row[c];
      cell.type = st.column_type(c);
      if (cell.type == SQLITE_NULL) continue;
      // These two are written later as a JSON number and a boolean, so they are read as integers;
      // other columns are kept as text.
      if (c == kRevision || c == kNeedsReview) cell.integer = st.integer(c);
      else cell.text = st.text(c);
    }
  }
  std::vector<RowKey> keys;
  keys.reserve(cells.size());
  for (const auto& row : cells) keys.push_back({row[kId].text, row[kType].text, row[kStatus].text});
  const RowExtras extras = row_extras(keys);

  // Values go through the library's own writer, so escaping and invalid UTF-8 come out
  // exactly as when a whole record is dumped.
  std::string out;
  out.reserve(cells.size() * 1024);  // about a row's size, to spare regrowing a page's text
  // The writer appends to out itself, so its output and the plain += pieces land in call order. It
  // lives in the library's detail namespace, which is not public API and may change with a library
  // upgrade. The replace handler turns invalid UTF-8 into the replacement character instead of
  // throwing.
  nlohmann::detail::serializer<json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            json::error_handler_t::replace);
  // One JSON string is reused for every text value, which avoids building a new one per field. The
  // false arguments ask for compact output and leave non-ASCII letters as they are.
  json text_value = std::string();
  auto write_text = [&](const std::string& s) {
    text_value.get_ref<std::string&>() = s;
    writer.dump(text_value, false, false, 0);
  };
  out += '[';
  for (std::size_t r = 0; r < cells.size(); ++r) {
    if (r) out += ',';
    out += '{';
    bool first = true;
    for (const Field& f : row_fields()) {
      // Absent keys are skipped before the comma is written; testing later would leave a stray
      // comma in the object.
      if ((f.source == Source::NextAction && !extras.next_action[r]) ||
          ((f.source == Source::WaitingCount || f.source == Source::AgendaCount) &&
           !extras.counts[r]))
        continue;
      if (!first) out += ',';
      first = false;
      out += '"';
      out += f.name;
      out += "\":";
      switch (f.source) {
        case Source::Column: {
          const Cell& cell = cells[r][f.column];
          // Tags are tested before the general NULL case because a NULL here must give [] and not
          // null. Parsing without exceptions yields a discarded value for broken text, which also
          // fails is_array.
          if (f.column == kTags) {
            // Anything but a stored array reads as no tags.
            json parsed = cell.type == SQLITE_NULL ? json(nullptr)
                                                   : json::parse(cell.text, nullptr, false);
            if (parsed.is_array()) writer.dump(parsed, false, false, 0);
            else out += "[]";
          } else if (cell.type == SQLITE_NULL) {
            out += "null";
          } else if (f.column == kRevision) {
            out += std::to_string(cell.integer);
          } else if (f.column == kNeedsReview) {
            out += cell.integer != 0 ? "true" : "false";
          } else if (f.column == kSnapshot) {
            // Stored JSON is parsed and dumped again, so its spacing and key order match a normal
            // dump. Text that does not parse is written as a plain JSON string, so the output
            // stays valid.
            json parsed = json::parse(cell.text, nullptr, false);
            if (parsed.is_discarded()) write_text(cell.text);
            else writer.dump(parsed, false, false, 0);
          } else {
            write_text(cell.text);
          }
          break;
        }
        case Source::People: {
          out += '[';
          bool first_person = true;
          for (const auto& p : extras.people[r]) {
            if (!first_person) out += ',';
            first_person = false;
            // The keys are written by hand in alphabetical order, name, person_id, role, to match
            // how the library dumps the objects decorate builds. The same holds for id and title
            // in next_action.
            out += "{\"name\":";
            write_text(p.name);
            out += ",\"person_id\":";
            write_text(p.person_id);
            out += ",\"role\":";
            write_text(p.role);
            out += '}';
          }
          out += ']';
          break;
        }
        case Source::Blocked:
          out += extras.blocked[r] ? "true" : "false";
          break;
        case Source::NextAction: {
          const auto& next = *extras.next_action[r];
          if (next.first.empty()) {
            out += "null";
          } else {
            out += "{\"id\":";
            write_text(next.first);
            out += ",\"title\":";
            write_text(next.second);
            out += '}';
          }
          break;
        }
        case Source::WaitingCount:
          out += std::to_string(extras.counts[r]->first);
          break;
        case Source::AgendaCount:
          out += std::to_string(extras.counts[r]->second);
          break;
      }
    }
    out += '}';
  }
  out += ']';
  return out;
}

// A failed load returns its error at once. Otherwise the record goes through decorate as a page of
// one, and the expansions are added on top, each list being present even when empty.
Result<json> Items::read_full(const std::string& id) {
  json item = TRY(load(id));
  std::vector<json> one = {item};
  decorate(one);
  item = one[0];

  // A reference that is not set, or whose target cannot be loaded, becomes null rather than
  // failing the whole read.
  auto title_ref = [&](const json& ref) -> json {
    if (!ref.is_string()) return nullptr;
    auto target = load(ref.get<std::string>());
    return target ? json{{"id", (*target)["id"]}, {"title", (*target)["title"]}} : json(nullptr);
  };
  item["project"] = title_ref(item["project_id"]);
  item["goal"] = title_ref(item["goal_id"]);

  item["relations"] = json::array();
  {
    // Takes relations in both directions, so the item may be either end; from_id and to_id tell
    // which, and both titles and statuses are included for that reason.
    auto st = db_.prepare(
        "SELECT r.id, r.kind, r.from_id, r.to_id, f.title, t.title, f.status, t.status, "
        "r.created_at FROM relations r JOIN items f ON f.id = r.from_id JOIN items t ON t.id = "
        "r.to_id WHERE (r.from_id = ?1 OR r.to_id = ?1) AND r.account_id = ?2 ORDER BY r.seq");
    st.bind_all(id, actor_.account_id);
    while (st.step())
      item["relations"].push_back({{"id", st.text(0)},
                                   {"kind", st.text(1)},
                                   {"from_id", st.text(2)},
                                   {"to_id", st.text(3)},
                                   {"from_title", st.text(4)},
                                   {"to_title", st.text(5)},
                                   {"from_status", st.text(6)},
                                   {"to_status", st.text(7)},
                                   {"created_at", st.text(8)}});
  }
  item["events"] = json::array();
  {
    // History runs newest first, while relations and notes run in ascending seq.
    auto st = db_.prepare(
        "SELECT id, kind, field, from_value, to_value, note, at, actor FROM events WHERE item_id "
        "= ? AND account_id = ? ORDER BY seq DESC");
    st.bind_all(id, actor_.account_id);
    while (st.step()) {
      auto opt = [&](int c) { return st.is_null(c) ? json(nullptr) : json(st.text(c)); };
      item["events"].push_back({{"id", st.text(0)},
                                {"kind", st.text(1)},
                                {"field", opt(2)},
                                {"from_value", opt(3)},
                                {"to_value", opt(4)},
                                {"note", opt(5)},
                                {"at", st.text(6)},
                                {"actor", opt(7)}});
    }
  }
  item["notes"] = json::array();
  {
    auto st = db_.prepare(
        "SELECT id, item_id, content, created_at, created_by, updated_at, updated_by, revision "
        "FROM notes WHERE item_id = ? AND account_id = ? ORDER BY seq");
    st.bind_all(id, actor_.account_id);
    while (st.step())
      item["notes"].push_back({{"id", st.text(0)},
                               {"item_id", st.text(1)},
                               {"content", st.text(2)},
                               {"created_at", st.text(3)},
                               {"created_by", st.text(4)},
                               {"updated_at", st.text(5)},
                               {"updated_by", st.text(6)},
                               {"revision", st.integer(7)}});
  }
  item["blockers"] = blockers(id);
  // Replaces the value decorate set, so the flag agrees with the list next to it. A closed item is
  // not blocked even when blockers is not empty.
  item["blocked"] = !item["blockers"].empty() && !is_closed_status(item["status"].get<std::string>());

  item["next_actions"] = json::array();
  item["waiting_on"] = json::array();
  if (item["type"] == "project" || item["type"] == "goal") {
    // One query serves both lists, in the same order as the next_action lookup but without its
    // limit. ?2 is the project or goal id, matched against both columns and part_of relations.
    auto st = db_.prepare(
        "SELECT i.id, i.title, i.type, i.follow_up_date FROM items i WHERE i.account_id = ?1 AND "
        "((i.type = 'action' AND i.status = 'open') OR (i.type = 'waiting' AND i.status = "
        "'waiting')) AND (i.project_id = ?2 OR i.goal_id = ?2 OR i.id IN (SELECT from_id FROM "
        "relations WHERE to_id = ?2 AND kind = 'part_of')) ORDER BY (i.focus_date IS NULL), "
        "i.focus_date, (i.due_date IS NULL), i.due_date, i.seq");
    st.bind_all(actor_.account_id, id);
    while (st.step()) {
      // The WHERE clause admits only actions and waiting items, so whatever is not an action here
      // is a waiting item.
      if (st.text(2) == "action")
        item["next_actions"].push_back({{"id", st.text(0)}, {"title", st.text(1)}});
      else
        item["waiting_on"].push_back(
            {{"id", st.text(0)},
             {"title", st.text(1)},
             {"follow_up_date", st.is_null(3) ? json(nullptr) : json(st.text(3))}});
    }
  }
  return item;
}

}  // namespace orvane::service

// What reads add to the bare record: list-row extras and the item page's expansions.
#include <algorithm>
#include <unordered_map>

#include "items/items.h"
#include "items/sql.h"
#include "items/vocabulary.h"

namespace orvane::service {

namespace {

// Placeholders for `n` ids, rounded up to a power of two so that a few statement texts
// serve every page; the unbound ones are NULL and match nothing.
std::size_t id_slots(std::size_t n) {
  // Doubling from 1 gives 8 slots for 5 ids, and 1 slot for 0 or 1.
  std::size_t slots = 1;
  while (slots < n) slots *= 2;
  return slots;
}

}  // namespace

// The result runs parallel to rows, one entry each. The first pass sorts row positions into
// groups, then each group that is not empty costs one query, whose answers find their way back
// through the id index.
std::vector<RowExtras> Items::row_extras(const std::vector<Item>& rows) {
  std::vector<RowExtras> out(rows.size());
  if (rows.empty()) return out;
  // The keys are views into the ids of rows, so rows must stay unchanged while the index is in
  // use.
  std::unordered_map<std::string_view, std::size_t> index;
  std::vector<std::size_t> projects, people, with_people, with_dependencies;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    index.emplace(rows[r].id, r);
    if (rows[r].type == "project") projects.push_back(r);
    if (rows[r].type == "person") people.push_back(r);
    // Only rows that have links are looked up (a count of -1 is unknown: looked up too).
    if (rows[r].linked_people != 0) with_people.push_back(r);
    // A closed item waits for nothing any more, whatever it once depended on.
    if (rows[r].dependencies != 0 && !rows[r].closed()) with_dependencies.push_back(r);
  }
  if (!with_people.empty()) {
    // Slots past the last id stay unbound. Query rows come back in the statement's order, so the
    // index, not the position, decides which record gets each person.
    auto st = db_.prepare(items_sql::row_people(id_slots(with_people.size())));
    for (std::size_t k = 0; k < with_people.size(); ++k)
      st.bind(static_cast<int>(k + 1), rows[with_people[k]].id);
    while (st.step())
      out[index.at(st.text(0))].people.push_back({st.text(1), st.text(2), st.text(3)});
  }
  if (!with_dependencies.empty()) {
    // Statuses follow the id slots, not the ids: with 5 ids there are 8 slots, so the first status
    // is bound at 9.
    const std::size_t slots = id_slots(with_dependencies.size());
    auto st = db_.prepare(items_sql::row_blocked(slots, closed_statuses().size()));
    int k = 1;
    for (const std::size_t r : with_dependencies) st.bind(k++, rows[r].id);
    k = static_cast<int>(slots) + 1;
    for (const auto& s : closed_statuses()) st.bind(k++, s);
    while (st.step()) out[index.at(st.text(0))].blocked = true;
  }
  if (!projects.empty()) {
    // Sets the outer optional and leaves the inner one empty, so a project for which the query
    // returns nothing still shows next_action as null.
    for (const std::size_t r : projects) out[r].next_action.emplace();
    // The account takes parameter 1, so the ids start at 2. The placeholder count here is the
    // exact number of projects, not rounded up.
    auto st = db_.prepare(items_sql::next_actions_of_projects(projects.size()));
    st.bind(1, actor_.account_id);
    for (std::size_t k = 0; k < projects.size(); ++k)
      st.bind(static_cast<int>(k + 2), rows[projects[k]].id);
    while (st.step())
      if (auto it = index.find(st.text(0)); it != index.end())
        out[it->second].next_action = ItemRef{st.text(1), st.text(2), "open"};
  }
  if (!people.empty()) {
    // Each person starts with counts of zero, so one for whom the query returns no row shows 0 and
    // 0 instead of lacking the keys.
    for (const std::size_t r : people) out[r].counts.emplace();
    auto st = db_.prepare(items_sql::person_counts(people.size()));
    for (std::size_t k = 0; k < people.size(); ++k)
      st.bind(static_cast<int>(k + 1), rows[people[k]].id);
    while (st.step())
      if (auto it = index.find(st.text(0)); it != index.end())
        out[it->second].counts = RowExtras::Counts{st.integer(1), st.integer(2)};
  }
  return out;
}

// The statement must be able to yield one row more than limit, or has_more can never become true.
// With a limit of 50, stepping onto row 51 sets the flag and that row is not read.
std::string Items::rows_json(Statement& st, int limit, bool& has_more) {
  std::vector<Item> rows;
  has_more = false;
  while (st.step()) {
    if (static_cast<int>(rows.size()) == limit) {
      has_more = true;
      break;
    }
    rows.push_back(read_item(st));
  }
  return items_json(rows, row_extras(rows));
}

namespace {

json opt_text(const Statement& st, int c) {
  return st.is_null(c) ? json(nullptr) : json(st.text(c));
}

// The replace handler substitutes invalid UTF-8 on output, where the default would throw.
std::string dump(const json& v) {
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Result<std::string> Items::read_full(const std::string& id) {
  // Loading first means an id outside the account ends here with the 404, before the queries below
  // run.
  const Item item = TRY(load(id));
  RowExtras extras = std::move(row_extras({item})[0]);

  // A reference that is unset, or whose target cannot be loaded, becomes null instead of failing
  // the whole read.
  auto title_ref = [&](const std::optional<std::string>& ref) -> json {
    if (!ref) return nullptr;
    auto target = load(*ref);
    return target ? json{{"id", target->id}, {"title", target->title}} : json(nullptr);
  };

  json relations = json::array();
  {
    auto st = db_.prepare(items_sql::kRelationsOfItem);
    st.bind_all(id, actor_.account_id);
    while (st.step())
      relations.push_back({{"id", st.text(0)},
                           {"kind", st.text(1)},
                           {"from_id", st.text(2)},
                           {"to_id", st.text(3)},
                           {"from_title", st.text(4)},
                           {"to_title", st.text(5)},
                           {"from_status", st.text(6)},
                           {"to_status", st.text(7)},
                           {"created_at", st.text(8)}});
  }
  json events = json::array();
  {
    auto st = db_.prepare(items_sql::kEventsOfItem);
    st.bind_all(id, actor_.account_id);
    while (st.step())
      events.push_back({{"id", st.text(0)},
                        {"kind", st.text(1)},
                        {"field", opt_text(st, 2)},
                        {"from_value", opt_text(st, 3)},
                        {"to_value", opt_text(st, 4)},
                        {"note", opt_text(st, 5)},
                        {"at", st.text(6)},
                        {"actor", opt_text(st, 7)}});
  }
  json notes = json::array();
  {
    auto st = db_.prepare(items_sql::kNotesOfItem);
    st.bind_all(id, actor_.account_id);
    while (st.step())
      notes.push_back({{"id", st.text(0)},
                       {"item_id", st.text(1)},
                       {"content", st.text(2)},
                       {"created_at", st.text(3)},
                       {"created_by", st.text(4)},
                       {"updated_at", st.text(5)},
                       {"updated_by", st.text(6)},
                       {"revision", st.integer(7)}});
  }
  json blockers_json = json::array();
  // The list is shown even for a closed item; only the blocked flag below depends on the item's
  // own status.
  const auto blocking = blockers(id);
  for (const auto& b : blocking)
    blockers_json.push_back({{"id", b.id}, {"title", b.title}, {"status", b.status}});
  // Replaces the value from row_extras, so the flag agrees with the blockers listed in the same
  // answer.
  extras.blocked = !blocking.empty() && !item.closed();

  // Both stay empty arrays for types other than project and goal, so the keys are present in every
  // full record.
  json next_actions = json::array();
  json waiting_on = json::array();
  if (item.type == "project" || item.type == "goal") {
    // The account comes first here, the reverse of the three statements above.
    auto st = db_.prepare(items_sql::kWorkOfProject);
    st.bind_all(actor_.account_id, id);
    while (st.step()) {
      if (st.text(2) == "action")
        next_actions.push_back({{"id", st.text(0)}, {"title", st.text(1)}});
      else
        waiting_on.push_back(
            {{"id", st.text(0)}, {"title", st.text(1)}, {"follow_up_date", opt_text(st, 3)}});
    }
  }
  // In name order, as write_item merges them among the record's own keys.
  const Expansion more[] = {
      {"blockers", dump(blockers_json)},
      {"events", dump(events)},
      {"goal", dump(title_ref(item.goal_id))},
      {"next_actions", dump(next_actions)},
      {"notes", dump(notes)},
      {"project", dump(title_ref(item.project_id))},
      {"relations", dump(relations)},
      {"waiting_on", dump(waiting_on)},
  };
  std::string out;
  write_item(out, item, &extras, more);
  return out;
}

}  // namespace orvane::service

// What reads add to the bare record: list-row extras and the item page's expansions.
#include <map>

#include "gtd/items.h"
#include "gtd/vocabulary.h"

namespace orvane::service {

namespace {

std::string placeholders(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s;
}

}  // namespace

void Items::decorate(std::vector<json>& items) {
  if (items.empty()) return;
  std::map<std::string, json*> by_id;
  std::vector<std::string> ids, projects, people;
  for (auto& item : items) {
    const std::string id = item["id"];
    by_id[id] = &item;
    ids.push_back(id);
    item["people"] = json::array();
    item["blocked"] = false;
    if (item["type"] == "project") projects.push_back(id);
    if (item["type"] == "person") people.push_back(id);
  }
  {
    auto st = db_.prepare(
        "SELECT ip.item_id, ip.person_id, p.title, ip.role FROM item_people ip JOIN items p ON "
        "p.id = ip.person_id WHERE ip.item_id IN (" + placeholders(ids.size()) +
        ") ORDER BY ip.rowid");
    for (std::size_t i = 0; i < ids.size(); ++i) st.bind(static_cast<int>(i + 1), ids[i]);
    while (st.step())
      (*by_id[st.text(0)])["people"].push_back(
          {{"person_id", st.text(1)}, {"name", st.text(2)}, {"role", st.text(3)}});
  }
  {
    std::string sql =
        "SELECT DISTINCT r.from_id FROM relations r JOIN items t ON t.id = r.to_id WHERE "
        "r.kind = 'depends_on' AND r.from_id IN (" + placeholders(ids.size()) +
        ") AND t.status NOT IN (" + placeholders(closed_statuses().size()) + ")";
    auto st = db_.prepare(sql);
    int k = 1;
    for (const auto& id : ids) st.bind(k++, id);
    for (const auto& s : closed_statuses()) st.bind(k++, s);
    // A closed item waits for nothing any more, whatever it once depended on.
    while (st.step()) {
      json& item = *by_id[st.text(0)];
      item["blocked"] = !is_closed_status(item["status"].get<std::string>());
    }
  }
  for (const auto& pid : projects) {
    auto st = db_.prepare(
        "SELECT i.id, i.title FROM items i WHERE i.account_id = ? AND i.type = 'action' AND "
        "i.status = 'open' AND (i.project_id = ? OR i.id IN (SELECT from_id FROM relations WHERE "
        "to_id = ? AND kind = 'part_of')) ORDER BY (i.focus_date IS NULL), i.focus_date, "
        "(i.due_date IS NULL), i.due_date, i.seq LIMIT 1");
    st.bind_all(actor_.account_id, pid, pid);
    (*by_id[pid])["next_action"] =
        st.step() ? json{{"id", st.text(0)}, {"title", st.text(1)}} : json(nullptr);
  }
  if (!people.empty()) {
    // The same rules as the person page's lists, so a card's counts match its page.
    std::string closed;
    for (const auto& c : closed_statuses()) closed += (closed.empty() ? "'" : ",'") + c + "'";
    auto st = db_.prepare(
        "SELECT "
        " (SELECT count(DISTINCT i.id) FROM item_people ip JOIN items i ON i.id = ip.item_id "
        "   WHERE ip.person_id = ?1 AND ip.role = 'responsible' AND i.type = 'waiting' AND "
        "   i.status NOT IN (" + closed + ")),"
        " (SELECT count(DISTINCT i.id) FROM item_people ip JOIN items i ON i.id = ip.item_id "
        "   WHERE ip.person_id = ?1 AND i.type = 'agenda' AND i.status NOT IN (" + closed + "))");
    for (const auto& pid : people) {
      st.reset();
      st.bind(1, pid);
      st.step();
      (*by_id[pid])["waiting_count"] = st.integer(0);
      (*by_id[pid])["agenda_count"] = st.integer(1);
    }
  }
}

Result<json> Items::read_full(const std::string& id) {
  json item = TRY(load(id));
  std::vector<json> one = {item};
  decorate(one);
  item = one[0];

  auto title_ref = [&](const json& ref) -> json {
    if (!ref.is_string()) return nullptr;
    auto target = load(ref.get<std::string>());
    return target ? json{{"id", (*target)["id"]}, {"title", (*target)["title"]}} : json(nullptr);
  };
  item["project"] = title_ref(item["project_id"]);
  item["goal"] = title_ref(item["goal_id"]);

  item["relations"] = json::array();
  {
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
  item["blocked"] = !item["blockers"].empty() && !is_closed_status(item["status"].get<std::string>());

  item["next_actions"] = json::array();
  item["waiting_on"] = json::array();
  if (item["type"] == "project" || item["type"] == "goal") {
    auto st = db_.prepare(
        "SELECT i.id, i.title, i.type, i.follow_up_date FROM items i WHERE i.account_id = ?1 AND "
        "((i.type = 'action' AND i.status = 'open') OR (i.type = 'waiting' AND i.status = "
        "'waiting')) AND (i.project_id = ?2 OR i.goal_id = ?2 OR i.id IN (SELECT from_id FROM "
        "relations WHERE to_id = ?2 AND kind = 'part_of')) ORDER BY (i.focus_date IS NULL), "
        "i.focus_date, (i.due_date IS NULL), i.due_date, i.seq");
    st.bind_all(actor_.account_id, id);
    while (st.step()) {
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

/*
 * Gathers the lists shown for one day of an account by running the queries of `today_sql` and
 * turning their rows into items. A `Day` fixes the account, the date with its UTC bounds, and the
 * language once; each list method then binds what it needs of these and goes through `read_items`,
 * except for the project signals and the counts, which read extra columns themselves. `today_json`
 * calls these methods in turn and appends each result to a single string, so the order of its
 * calls is the order of the keys in the answer.
 */
#include "today/day.h"

#include <algorithm>

#include "items/item_json.h"
#include "today/sql.h"
#include "util/error.h"
#include "util/json_text.h"

namespace orvane::service {

// The end is the next day's own start converted to UTC, not the start plus 24 hours, so a day on
// which the zone changes its clocks can last 23 or 25 hours.
DayBounds day_bounds(const std::string& date, const std::string& zone) {
  return {date, day_start_utc(date, zone), day_start_utc(next_day(date), zone)};
}

// Only the exact string "pt-BR" selects Portuguese; "pt" or "pt-PT" gets English.
Language language_of(const std::string& locale) {
  return locale == "pt-BR" ? Language::Portuguese : Language::English;
}

std::vector<Item> read_items(Database& db, const std::string& sql,
                             std::initializer_list<Value> binds) {
  auto st = db.prepare(sql);
  // SQLite numbers parameters from 1, so the order of `binds` must follow the numbering in the
  // query.
  int k = 1;
  for (const auto& v : binds) st.bind(k++, v);
  std::vector<Item> out;
  while (st.step()) out.push_back(read_item(st));
  return out;
}

// Keeps a reference to `items`, which must outlive the Day. The zone is read here once, for the
// bounds.
Day::Day(Items& items, const std::string& date, Language language)
    : items_(items), bounds_(day_bounds(date, items.actor().timezone)), language_(language) {}

namespace {

Value text(const std::string& s) {
  return Value(s);
}

// Lists read latest first (so that a long one keeps what is nearest the day) are shown
// oldest first.
std::vector<Item> oldest_first(std::vector<Item> items) {
  std::reverse(items.begin(), items.end());
  return items;
}

}  // namespace

std::vector<Item> Day::focus_of(const std::string& date) {
  return read_items(items_.db(), today_sql::focus_of_day(),
                    {text(items_.actor().account_id), text(date)});
}

std::vector<Item> Day::due() {
  return oldest_first(read_items(
      items_.db(), today_sql::due_by(),
      {text(items_.actor().account_id), text(bounds_.date), Value(std::int64_t{kDayListLimit})}));
}

std::vector<Item> Day::follow_ups() {
  return oldest_first(read_items(
      items_.db(), today_sql::follow_ups_by(),
      {text(items_.actor().account_id), text(bounds_.date), Value(std::int64_t{kDayListLimit})}));
}

// Compares instants, not dates: at UTC-3, 2025-03-10 runs from 03:00 UTC to 03:00 UTC on the 11th,
// so a meeting at 01:00 UTC on the 11th belongs to the 10th.
std::vector<Item> Day::meetings() {
  return read_items(
      items_.db(), today_sql::meetings_between(),
      {text(items_.actor().account_id), text(bounds_.start_utc), text(bounds_.end_utc)});
}

std::vector<Item> Day::goals() {
  return read_items(items_.db(), today_sql::active_goals(), {text(items_.actor().account_id)});
}

std::vector<ProjectAttention> Day::projects_attention() {
  const bool pt = language_ == Language::Portuguese;
  auto st = items_.db().prepare(today_sql::active_projects_with_signals());
  st.bind(1, items_.actor().account_id).bind(2, bounds_.date);
  // The signals follow the item's own columns, counted from 0: with 20 item columns they would be
  // 20 (has a next action), 21 (overdue waiting-for) and 22 (blocker). The query must keep that
  // order.
  const int extra = static_cast<int>(item_column_count());
  std::vector<ProjectAttention> out;
  while (st.step()) {
    ProjectAttention p{read_item(st), {}, st.integer(extra) != 0};
    auto& why = p.reasons;
    if (!p.has_next_action) why.push_back(pt ? "Sem próxima ação" : "No next action");
    // Dates are compared as text, which for YYYY-MM-DD is also calendar order. A project due on
    // the day itself is not overdue yet, while a review date counts from that very day.
    if (p.project.due_date && *p.project.due_date < bounds_.date)
      why.push_back(
          format_message(pt ? "Prazo vencido em {0}" : "Overdue since {0}", {*p.project.due_date}));
    if (auto w = st.optional_text(extra + 1))
      why.push_back(
          format_message(pt ? "Waiting atrasado: {0}" : "Waiting-for overdue: {0}", {*w}));
    if (auto b = st.optional_text(extra + 2))
      why.push_back(format_message(pt ? "Bloqueado por {0}" : "Blocked by {0}", {*b}));
    if (p.project.review_date && *p.project.review_date <= bounds_.date)
      why.push_back(
          format_message(pt ? "Data de revisão atingida ({0})" : "Review date reached ({0})",
                         {*p.project.review_date}));
    if (!why.empty()) out.push_back(std::move(p));
  }
  return out;
}

std::vector<Item> Day::closed(ClosedPart part) {
  // These numbers are a contract with the query's fourth parameter: 2 for everything, 1 for
  // worklog only, 0 for all but worklog.
  const std::int64_t which = part == ClosedPart::All ? 2 : part == ClosedPart::WorklogOnly ? 1 : 0;
  return oldest_first(
      read_items(items_.db(), today_sql::closed_between(),
                 {text(items_.actor().account_id), text(bounds_.start_utc), text(bounds_.end_utc),
                  Value(which), Value(std::int64_t{kDayListLimit})}));
}

std::vector<Item> Day::inbox() {
  return read_items(items_.db(), today_sql::inbox_captures(), {text(items_.actor().account_id)});
}

std::vector<Item> Day::set_for(const std::string& date) {
  return read_items(items_.db(), today_sql::set_for_day(),
                    {text(items_.actor().account_id), text(date)});
}

std::optional<Item> review_of_period(Items& items, const std::string& kind,
                                     const std::string& period) {
  auto found = read_items(items.db(), today_sql::review_of_period(),
                          {text(items.actor().account_id), text(kind), text(period)});
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// The period is the day's date, so a review kept under a week such as "2025-W11" has to be looked
// up with `review_of_period` directly.
std::optional<Item> Day::review(const std::string& kind) {
  return review_of_period(items_, kind, bounds_.date);
}

Day::Counts Day::counts() {
  auto st = items_.db().prepare(today_sql::kCounts);
  st.bind(1, items_.actor().account_id);
  st.step();
  return {st.integer(0), st.integer(1)};
}

std::string today_json(Day& day) {
  Items& items = day.items();
  std::string out;
  JsonText w(out);
  bool first = true;
  auto list = [&](std::string_view key, const std::vector<Item>& rows) {
    w.key(key, first);
    out += items_json(rows, items.row_extras(rows));
  };
  out += '{';
  w.key("date", first);
  w.string(day.bounds().date);
  w.key("timezone", first);
  w.string(items.actor().timezone);
  list("focus", day.focus());
  list("due", day.due());
  list("follow_ups", day.follow_ups());
  list("meetings", day.meetings());
  list("goals", day.goals());

  const auto attention = day.projects_attention();
  std::vector<Item> projects;
  for (const auto& p : attention) projects.push_back(p.project);
  // Fetched for all projects in one call; `projects` is copied in the order of `attention`, so
  // index k means the same project in both.
  const auto extras = items.row_extras(projects);
  w.key("projects_attention", first);
  out += '[';
  for (std::size_t k = 0; k < attention.size(); ++k) {
    if (k) out += ',';
    out += "{\"item\":";
    write_item(out, attention[k].project, &extras[k]);
    out += ",\"reasons\":[";
    for (std::size_t r = 0; r < attention[k].reasons.size(); ++r) {
      if (r) out += ',';
      w.string(attention[k].reasons[r]);
    }
    out += "]}";
  }
  out += ']';

  list("yesterday_focus", day.yesterday_focus());
  // Read once and split here, so `worklog` is always a subset of `completed` and both come out of
  // the same limited list.
  const std::vector<Item> completed = day.closed(ClosedPart::All);
  std::vector<Item> worklog;
  for (const auto& item : completed)
    if (item.source_kind == "worklog") worklog.push_back(item);
  list("completed", completed);
  list("worklog", worklog);

  w.key("reviews", first);
  out += '{';
  // The nested object needs its own flag: `first` already belongs to the outer keys.
  bool first_review = true;
  for (const char* kind : {"daily_open", "daily_close"}) {
    // A review that doesn't exist leaves its key out instead of writing null, so `reviews` may be
    // an empty object.
    if (auto review = day.review(kind)) {
      w.key(kind, first_review);
      write_item(out, *review, nullptr);
    }
  }
  out += '}';

  const auto counts = day.counts();
  w.key("open_actions", first);
  w.integer(counts.open_actions);
  w.key("captures_pending", first);
  w.integer(counts.captures_pending);
  out += '}';
  return out;
}

}  // namespace orvane::service

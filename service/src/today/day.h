#pragma once
// One day of an account, in its time zone: which items fall into each list of the
// Today page and of the day's reviews. The rules, list by list:
//   focus            open items whose focus_date is the day
//   due              open commitments (not someday, captures, reviews or suggestions)
//                    due on the day or before it
//   follow_ups       waiting-fors still waiting whose follow-up is on the day or before
//   meetings         meetings (not cancelled) whose happens_at falls in the day's hours
//                    in the account's zone
//   goals            active goals
//   projects_attention  active projects with at least one reason: no open next action,
//                    own due date passed, a waiting-for of theirs overdue, blocked by an
//                    open item, review date reached
//   yesterday_focus  open items whose focus_date is the day before
//   completed        items (not captures or reviews) closed during the day's hours
//   worklog          the part of `completed` recorded as unplanned work
// Long lists keep the items nearest the day (at most kDayListLimit).
#include <optional>
#include <string>
#include <vector>

#include "items/items.h"
#include "util/clock.h"

namespace orvane::service {

inline constexpr int kDayListLimit = 200;

// A calendar day and the UTC instants it spans in a zone: [start_utc, end_utc).
struct DayBounds {
  std::string date, start_utc, end_utc;
};
DayBounds day_bounds(const std::string& date, const std::string& zone);

enum class Language { Portuguese, English };
Language language_of(const std::string& locale);

struct ProjectAttention {
  Item project;
  std::vector<std::string> reasons;
  bool has_next_action = true;
};

enum class ClosedPart { All, WorklogOnly, WithoutWorklog };

class Day {
 public:
  Day(Items& items, const std::string& date, Language language);

  const DayBounds& bounds() const { return bounds_; }
  Items& items() { return items_; }
  Language language() const { return language_; }

  std::vector<Item> focus_of(const std::string& date);
  std::vector<Item> focus() { return focus_of(bounds_.date); }
  std::vector<Item> yesterday_focus() { return focus_of(previous_day(bounds_.date)); }
  std::vector<Item> due();
  std::vector<Item> follow_ups();
  std::vector<Item> meetings();
  std::vector<Item> goals();
  std::vector<ProjectAttention> projects_attention();
  std::vector<Item> closed(ClosedPart part);
  std::vector<Item> inbox();
  // Open items whose focus, due date or follow-up is exactly `date`.
  std::vector<Item> set_for(const std::string& date);
  std::optional<Item> review(const std::string& kind);
  struct Counts {
    std::int64_t open_actions = 0, captures_pending = 0;
  };
  Counts counts();

 private:
  Items& items_;
  DayBounds bounds_;
  Language language_;
};

// The review of a kind ("daily_open", …) for a period ("2025-03-10", "2025-W11", …).
std::optional<Item> review_of_period(Items& items, const std::string& kind,
                                     const std::string& period);

// Runs an item query with its parameters and reads every row.
std::vector<Item> read_items(Database& db, const std::string& sql,
                             std::initializer_list<Value> binds);

// The answer of GET /api/today as JSON text.
std::string today_json(Day& day);

}  // namespace orvane::service

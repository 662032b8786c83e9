#pragma once
// What a review prepares: its sections of facts, each a question with the items that
// answer it, for the review's own period (not today's).
//   daily_open   goals, projects, due, follow_ups, meetings, agendas, focus,
//                yesterday, inbox (the lists of the day, see today/day.h; agendas are
//                the open agenda items of the people in the day's meetings)
//   daily_close  completed (closed as done, and the day's meetings), changed (items
//                with a change recorded during the day, not the review itself),
//                open (the day's focus and due items still open), captures (the
//                Inbox), worklog (unplanned work), tomorrow (focus, due or follow-up
//                set for the next day)
//   weekly       one section per step of the weekly review (see weekly_sections)
//   monthly      one section per step of the monthly review (see monthly_sections)
// Titles and hints are in the account's language.
#include <map>
#include <string>
#include <vector>

#include "items/items.h"
#include "reviews/kinds.h"
#include "today/day.h"

namespace orvane::service {

// Period sections keep at most this many items each.
inline constexpr int kSectionLimit = 100;

struct ReviewSection {
  std::string key, title, hint;
  std::vector<Item> items;
  std::map<std::string, std::string> item_notes;  // item id → short note
  struct Person {
    std::string id, title;
  };
  std::vector<Person> people;
};

struct ReviewScope {
  Items& items;
  ReviewKind kind;
  Period period;
  Language language;
  std::string review_id;  // never listed in its own sections
};

std::vector<ReviewSection> review_sections(const ReviewScope& scope);

// JSON text of the sections, as the review read sends them.
std::string sections_json(Items& items, const std::vector<ReviewSection>& sections);
// The evidence a completed review keeps: every section with its items and notes.
std::string sections_evidence(const std::vector<ReviewSection>& sections);

}  // namespace orvane::service

#pragma once
// The today area's SQL, named, next to each other. Every list reads item columns
// (items/item.h) first; the closed statuses are the vocabulary's fixed list. Parameters:
// ?1 is always the account.
#include <string>

namespace orvane::service::today_sql {

// Open items (not reviews) whose focus is the day ?2.
const std::string& focus_of_day();
// Open items whose focus is the day ?2, counted without item ?3.
const std::string& focus_count();
// Open commitments due on or before ?2, latest first, at most ?3.
const std::string& due_by();
// Waiting-fors whose follow-up is on or before ?2, latest first, at most ?3.
const std::string& follow_ups_by();
// Meetings that happen in [?2, ?3) and were not cancelled.
const std::string& meetings_between();
// Active goals.
const std::string& active_goals();
// Active projects, each followed by: has an open next action (0/1), the title of a
// waiting-for of it whose follow-up is before ?2 (or null), and the title of an open
// item it depends on (or null).
const std::string& active_projects_with_signals();
// Items (not captures or reviews) closed in [?2, ?3), latest first, at most ?5; ?4 = 1
// for the work log only, 0 for all but the work log, 2 for everything.
const std::string& closed_between();
// The review of kind ?2 and period ?3 (not cancelled).
const std::string& review_of_period();
// Captures waiting in the Inbox.
const std::string& inbox_captures();
// Open items on the day ?2: focus, due or follow-up.
const std::string& set_for_day();

inline constexpr const char* kCounts =
    "SELECT coalesce((SELECT n FROM item_status_counts WHERE account_id = ?1 AND type = "
    "'action' AND status = 'open'), 0), coalesce((SELECT n FROM item_status_counts WHERE "
    "account_id = ?1 AND type = 'capture' AND status = 'inbox'), 0)";
inline constexpr const char* kSetFocus =
    "UPDATE items SET focus_date = ? WHERE id = ? AND account_id = ?";

}  // namespace orvane::service::today_sql

#pragma once
// The reviews area's SQL, named, next to each other. Item queries read the item
// columns (items/item.h) first; ?1 is always the account.
#include <string>

namespace orvane::service::reviews_sql {

// The items ?2… of the account.
std::string items_by_ids(std::size_t count);
// The latest events in [?2, ?3) other than creations: item, kind, field, from, to, note.
inline constexpr const char* kEventsBetween =
    "SELECT item_id, kind, field, from_value, to_value, note FROM events WHERE account_id = ?1 "
    "AND at >= ?2 AND at < ?3 AND kind <> 'created' ORDER BY seq DESC LIMIT 2000";
// Open items that depend on an open item, with the first such blocker's title; at most ?2.
const std::string& blocked_items();
// Open actions unchanged since before ?2, oldest first; at most ?3.
const std::string& stalled_actions();
// Waiting-fors without a follow-up date or without anyone responsible, followed by
// "has someone responsible" (0/1); at most ?2.
const std::string& incomplete_waiting();
// Meetings in [?2, ?3) with no outcome and nothing that originated from them.
const std::string& meetings_without_outcome();
// Open agenda items; at most ?2.
const std::string& open_agendas();
// People with open agenda items (id, title); at most ?2.
// (Ids from the counts first: a join on the account's people builds a filter over every
// item of the account.)
inline constexpr const char* kPeopleWithAgenda =
    "SELECT p.id, p.title FROM items p WHERE p.id IN (SELECT person_id FROM person_counts WHERE "
    "agenda > 0) AND p.account_id = ?1 ORDER BY p.title, p.seq LIMIT ?2";
// Open agenda items of the people in meetings that happen in [?2, ?3), each followed by
// the person's name (one row per agenda and person).
const std::string& agendas_of_meeting_people();
// Someday items, least recently touched first; at most ?2.
const std::string& someday_items();
// Open items with a due date, focus or follow-up in [?2, ?3] (dates), and active goals
// and projects whose review date falls there; at most ?4.
const std::string& upcoming();
// Of goal ?2: items closed in [?3, ?4), items open.
const std::string& goal_progress();
// Projects by the changes (not creations) to them and their items in [?2, ?3): project id, changes.
inline constexpr const char* kBusiestProjects =
    "SELECT p, count(*) AS n FROM (SELECT CASE WHEN i.type = 'project' THEN i.id ELSE "
    "i.project_id END AS p FROM events e JOIN items i ON i.id = e.item_id WHERE e.account_id = ?1 "
    "AND e.at >= ?2 AND e.at < ?3 AND e.kind <> 'created') WHERE p IS NOT NULL GROUP BY p ORDER BY "
    "n DESC, p LIMIT 20";
// Waiting-fors still waiting that were chased at least twice in [?2, ?3), with the count.
const std::string& chased_waiting();
// Active and paused projects; at most ?2.
const std::string& projects_to_decide();

inline constexpr const char* kSetPeriod =
    "UPDATE items SET period = ? WHERE id = ? AND account_id = ?";
inline constexpr const char* kSetContent =
    "UPDATE items SET content = ? WHERE id = ? AND account_id = ?";
inline constexpr const char* kSetSnapshot =
    "UPDATE items SET snapshot = ? WHERE id = ? AND account_id = ?";

}  // namespace orvane::service::reviews_sql

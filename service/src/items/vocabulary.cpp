/*
 * Answers questions about item types, statuses, roles, relation kinds and field names from fixed
 * lists and comparisons, without a database. The lists are function-local statics, built on first
 * use and then only read, so the references handed out stay valid while the program runs. Matching
 * is exact and case-sensitive. A new type has to be added to item_types() and to the status table,
 * and the functions that choose a status by type need a look, since their last return also takes
 * in names they do not know.
 */
#include "items/vocabulary.h"

#include <algorithm>
#include <map>

namespace orvane::service {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// The statuses each type may hold. std::less<> lets a string_view be looked up without building a
// std::string. A status added here must also be in item_statuses(), or is_item_status refuses it.
const std::map<std::string, std::vector<std::string>, std::less<>>& allowed_statuses() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> m = {
      {"capture", {"inbox", "processed", "discarded", "suggested"}},
      {"action", {"suggested", "open", "done", "cancelled"}},
      {"waiting", {"suggested", "waiting", "resolved", "cancelled"}},
      {"someday", {"suggested", "someday", "promoted", "dropped", "cancelled", "archived"}},
      {"project", {"suggested", "active", "paused", "completed", "done", "cancelled", "archived"}},
      {"goal", {"suggested", "active", "paused", "completed", "done", "cancelled", "archived"}},
      {"person", {"active", "archived", "suggested"}},
      {"agenda", {"suggested", "open", "done", "cancelled"}},
      {"meeting", {"suggested", "scheduled", "done", "cancelled"}},
      {"note", {"open", "archived", "suggested"}},
      {"reference", {"open", "archived", "suggested"}},
      {"review", {"draft", "active", "completed", "cancelled"}},
  };
  return m;
}

}  // namespace

const std::vector<std::string>& item_types() {
  static const std::vector<std::string> v = {"capture", "action", "waiting",   "someday",
                                             "project", "goal",   "person",    "agenda",
                                             "meeting", "note",   "reference", "review"};
  return v;
}

const std::vector<std::string>& item_statuses() {
  static const std::vector<std::string> v = {
      "inbox",     "processed", "discarded", "suggested", "open",     "done",
      "cancelled", "waiting",   "resolved",  "someday",   "promoted", "active",
      "paused",    "archived",  "dropped",   "scheduled", "draft",    "completed"};
  return v;
}

// Closed is a property of the status alone, whatever the item's type: "processed" counts although
// only captures may hold it. A change here also reaches closed_statuses_sql().
const std::vector<std::string>& closed_statuses() {
  static const std::vector<std::string> v = {"done",     "cancelled", "resolved",  "discarded",
                                             "promoted", "archived",  "completed", "processed"};
  return v;
}

// Joined once from closed_statuses(), so the SQL cannot drift from is_closed_status. Names are
// quoted but not escaped, so a status must not contain an apostrophe.
const std::string& closed_statuses_sql() {
  static const std::string list = [] {
    std::string s;
    for (const auto& status : closed_statuses()) s += (s.empty() ? "'" : ",'") + status + "'";
    return s;
  }();
  return list;
}

bool is_item_type(std::string_view t) {
  return contains(item_types(), t);
}
bool is_item_status(std::string_view s) {
  return contains(item_statuses(), s);
}
bool is_closed_status(std::string_view s) {
  return contains(closed_statuses(), s);
}

// For each type in item_types() the result is a status that status_allowed accepts; keep the two
// in step.
std::string initial_status(std::string_view type) {
  if (type == "capture") return "inbox";
  if (type == "waiting") return "waiting";
  if (type == "someday") return "someday";
  if (type == "project" || type == "goal" || type == "person") return "active";
  if (type == "meeting") return "scheduled";
  if (type == "review") return "draft";
  return "open";  // action, agenda, note, reference
}

// An unknown type allows no status at all, so ("action", "open") is true while ("task", "open") is
// false.
bool status_allowed(std::string_view type, std::string_view status) {
  auto it = allowed_statuses().find(type);
  return it != allowed_statuses().end() && contains(it->second, status);
}

// The results are all closed statuses. Captures, someday items, people, notes, references and
// reviews give "", so test for that before storing the result.
std::string completed_status(std::string_view type) {
  if (type == "action" || type == "agenda" || type == "meeting") return "done";
  if (type == "waiting") return "resolved";
  if (type == "project" || type == "goal") return "completed";
  return "";
}

// Unlike completed_status this has an answer for every type: "archived" for people, notes and
// references, which have no "cancelled" among their statuses.
std::string cancelled_status(std::string_view type) {
  if (type == "capture") return "discarded";
  if (type == "person" || type == "note" || type == "reference") return "archived";
  return "cancelled";
}

bool is_person_role(std::string_view r) {
  return r == "responsible" || r == "requester" || r == "involved" || r == "deliver_to";
}

bool is_relation_kind(std::string_view k) {
  return k == "depends_on" || k == "related_to" || k == "part_of" || k == "originated_from";
}

bool is_date_field(std::string_view f) {
  return f == "due_date" || f == "follow_up_date" || f == "review_date" || f == "focus_date" ||
         f == "waiting_since";
}

bool is_timestamp_field(std::string_view f) {
  return f == "happens_at" || f == "completed_at" || f == "created_at" || f == "updated_at";
}

}  // namespace orvane::service

/*
 * Turns one Google event, given as JSON, into a flat record, writes that record as a database row,
 * and prints a row back as JSON in two ways. On the way in, event_from_google checks and
 * normalises the fields and store_event binds them with a generation number. On the way out,
 * event_json builds a JSON value while write_event_json appends text to a buffer. Both read the
 * same column positions, so a change to the column order has to be carried into both.
 */
#include "calendar/event_record.h"

#include "calendar/messages.h"
#include "calendar/sql.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/json_text.h"

namespace orvane::service {

using nlohmann::json;

namespace {

// Absent, non-string and empty values all become nullopt, so callers have a single case for
// "nothing usable".
std::optional<std::string> text_of(const json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_string()) return std::nullopt;
  std::string v = obj[key];
  if (v.empty()) return std::nullopt;
  return v;
}

std::optional<std::string> instant(const json& when) {
  auto raw = text_of(when, "dateTime");
  std::string utc;
  if (!raw || !parse_timestamp(*raw, utc)) return std::nullopt;
  return utc;
}

// hangoutLink wins. Otherwise the first video entry point decides, even when it has no uri: the
// result is then nullopt and later entries are not tried.
std::optional<std::string> conference(const json& item) {
  if (auto hangout = text_of(item, "hangoutLink")) return hangout;
  if (!item.contains("conferenceData") || !item["conferenceData"].is_object()) return std::nullopt;
  const json& entry_points = item["conferenceData"].value("entryPoints", json::array());
  if (!entry_points.is_array()) return std::nullopt;
  for (const auto& ep : entry_points)
    if (ep.is_object() && ep.value("entryPointType", "") == "video") return text_of(ep, "uri");
  return std::nullopt;
}

}  // namespace

// The first 32 hex digits (128 bits) of a SHA-256 over both ids. The same event in two calendars
// gets two ids, and a later sync computes the same id again. Changing the formula would detach
// stored rows and meeting links from their events.
std::string event_id_for(const std::string& calendar_id, const std::string& google_id) {
  return sha256_hex(calendar_id + "\n" + google_id).substr(0, 32);
}

std::optional<EventRecord> event_from_google(const json& item, const std::string& calendar_id) {
  auto google_id = text_of(item, "id");
  // Passing this check also proves that item is an object, which the value() calls below need
  // because they throw on other types.
  if (!google_id) return std::nullopt;
  EventRecord e;
  e.google_id = *google_id;
  e.calendar_id = calendar_id;
  e.id = event_id_for(calendar_id, *google_id);
  // Returns before the start and end checks, which would reject a cancelled item that carries
  // little more than its id. Title and times stay empty.
  if (item.value("status", "") == "cancelled") {
    e.cancelled = true;
    return e;
  }
  const json start = item.value("start", json::object());
  const json end = item.value("end", json::object());
  if (auto date = text_of(start, "date")) {
    // All-day: Google's end date is already the day after the last one.
    auto end_date = text_of(end, "date");
    if (!is_iso_date(*date)) return std::nullopt;
    e.start_date = *date;
    // A start on the 10th with a missing, malformed or not later end gets the 11th as its
    // exclusive end. ISO dates compare correctly as plain strings.
    e.end_date =
        end_date && is_iso_date(*end_date) && *end_date > *date ? *end_date : next_day(*date);
  } else {
    e.starts_at = instant(start);
    e.ends_at = instant(end);
    if (!e.starts_at) return std::nullopt;
    // A bad end does not lose the event: 14:00 to 13:00 is kept as 14:00 to 14:00.
    if (!e.ends_at || *e.ends_at < *e.starts_at) e.ends_at = e.starts_at;
  }
  auto summary = text_of(item, "summary");
  e.title = summary ? *summary : calendar_text::kUntitled;
  e.description = text_of(item, "description");
  e.url = text_of(item, "htmlLink");
  e.conference_url = conference(item);
  e.series_id = text_of(item, "recurringEventId");
  e.ical_uid = text_of(item, "iCalUID");
  if (item.contains("originalStartTime")) {
    const json& o = item["originalStartTime"];
    e.original_start = instant(o);
    // The field therefore holds either a UTC instant or a bare date.
    if (!e.original_start) e.original_start = text_of(o, "date");
  }
  if (item.contains("attendees") && item["attendees"].is_array())
    for (const auto& a : item["attendees"]) {
      if (!a.is_object()) continue;
      auto email = text_of(a, "email");
      auto name = text_of(a, "displayName");
      // All five keys are written for each attendee, with null for a missing email, because
      // readers such as event_context index them directly.
      e.attendees.push_back({{"name", name ? *name : email.value_or("")},
                             {"email", email ? json(*email) : json(nullptr)},
                             {"self", a.value("self", false)},
                             {"resource", a.value("resource", false)},
                             {"declined", a.value("responseStatus", "") == "declined"}});
    }
  return e;
}

// The cancelled flag is not written, so callers have to deal with cancelled records before this
// call.
void store_event(Database& db, const std::string& account_id, const EventRecord& e,
                 std::int64_t generation) {
  db.run(calendar_sql::kUpsertEvent, account_id, e.id, e.calendar_id, e.google_id, e.title,
         e.description, e.url, e.conference_url, e.starts_at, e.ends_at, e.start_date, e.end_date,
         e.series_id, e.ical_uid, e.original_start, e.attendees.dump(), generation);
}

json event_json(Statement& st) {
  auto opt = [&](int i) { return st.is_null(i) ? json(nullptr) : json(st.text(i)); };
  // Unreadable text parses to a discarded value instead of throwing, and the answer then carries
  // an empty list.
  json attendees = json::parse(st.text(13), nullptr, false);
  return {{"id", st.text(0)},
          {"title", st.text(1)},
          {"calendar_id", st.text(2)},
          {"description", opt(3)},
          {"url", opt(4)},
          {"conference_url", opt(5)},
          {"starts_at", opt(6)},
          {"ends_at", opt(7)},
          {"start_date", opt(8)},
          {"end_date", opt(9)},
          {"series_id", opt(10)},
          {"ical_uid", opt(11)},
          {"original_start", opt(12)},
          {"attendees", attendees.is_array() ? attendees : json::array()}};
}

void write_event_json(std::string& out, Statement& st) {
  // Keys in name order, as the JSON values of the other answers print them.
  static constexpr std::pair<const char*, int> kColumns[] = {
      {"attendees", 13},      {"calendar_id", 2}, {"conference_url", 5}, {"description", 3},
      {"end_date", 9},        {"ends_at", 7},     {"ical_uid", 11},      {"id", 0},
      {"original_start", 12}, {"series_id", 10},  {"start_date", 8},     {"starts_at", 6},
      {"title", 1},           {"url", 4}};
  JsonText w(out);
  bool first = true;
  out += '{';
  for (const auto& [name, column] : kColumns) {
    w.key(name, first);
    // Tested first because this text is already JSON; string() would turn the whole array into one
    // quoted string.
    if (column == 13)
      w.raw(st.text(13));  // written by store_event from a JSON value
    else if (st.is_null(column))
      w.null();
    else
      w.string(st.text(column));
  }
  out += '}';
}

}  // namespace orvane::service

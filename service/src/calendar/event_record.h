#pragma once
// One calendar event as stored and as the pages read it, and how a Google event becomes
// one.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace orvane::service {

struct EventRecord {
  std::string id;  // ours: stable for one event of one calendar
  std::string calendar_id, google_id, title;
  std::optional<std::string> description, url, conference_url;
  std::optional<std::string> starts_at, ends_at;    // timed: UTC instants
  std::optional<std::string> start_date, end_date;  // all-day: end exclusive
  std::optional<std::string> series_id, ical_uid, original_start;
  nlohmann::json attendees = nlohmann::json::array();  // name, email, self, resource, declined
  bool cancelled = false;
};

std::string event_id_for(const std::string& calendar_id, const std::string& google_id);
// nullopt for what cannot be read as an event (no id, no usable start or end).
std::optional<EventRecord> event_from_google(const nlohmann::json& item,
                                             const std::string& calendar_id);
void store_event(Database& db, const std::string& account_id, const EventRecord& e,
                 std::int64_t generation);
// Reads the event columns of the calendar's SQL, from column 0.
nlohmann::json event_json(Statement& st);
// The same as JSON text appended to `out`, without parsing the stored attendees (a month
// holds hundreds of events).
void write_event_json(std::string& out, Statement& st);

}  // namespace orvane::service

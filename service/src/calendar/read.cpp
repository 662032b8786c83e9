// Reading events back for the pages, and the user's links from an event's attendees to
// people and from an event to meeting records.
#include <set>

#include "calendar/calendar.h"
#include "calendar/event_record.h"
#include "calendar/messages.h"
#include "calendar/sql.h"
#include "util/clock.h"

namespace orvane::service {

namespace {

namespace text = calendar_text;

// Counts both the first and the last day of the range.
constexpr int kMaxRangeDays = 31;

// Counts steps between the dates, leaving out the last day: the 1st to the 31st gives 30. The walk
// stops once the limit is passed, so a range of centuries costs 32 steps and returns 32, not its
// true length.
int days_between(const std::string& from, const std::string& to) {
  int n = 0;
  for (std::string d = from; d < to && n <= kMaxRangeDays; d = next_day(d)) ++n;
  return n;
}

// The account is part of the lookup, so an event of another account gets the same 404 as an
// unknown id.
Result<json> load_event(Database& db, const std::string& account_id, const std::string& id) {
  auto st = db.prepare(calendar_sql::kEventById);
  st.bind_all(account_id, id);
  if (!st.step()) return fail(404, text::kEventNotFound);
  return event_json(st);
}

// A connection row alone is not enough: its column 1 must also hold a value.
Result<void> require_connected(Database& db, const std::string& account_id) {
  auto st = db.prepare(calendar_sql::kConnection);
  st.bind(1, account_id);
  if (!st.step() || st.is_null(1)) return fail(409, text::kNotConnected);
  return {};
}

}  // namespace

Result<std::string> Calendar::events(Database& db, const std::string& account_id,
                                     const std::string& zone, const std::string& from,
                                     const std::string& to) {
  TRY_OK(require_available());
  // The format checks come first because comparing dates as text is only right for ISO dates.
  if (!is_iso_date(from) || !is_iso_date(to) || to < from) return fail(400, text::kBadRequest);
  // Uses >= because the last day is not in the count. In a 31-day month, the 1st to the 31st gives
  // 30 and passes; the 1st to the next 1st gives 31, which is 32 calendar days, and fails.
  if (days_between(from, to) >= kMaxRangeDays) return fail(400, text::kRangeTooLong);
  TRY_OK(require_connected(db, account_id));
  // Both dates are days in the user's zone; timed events are compared as instants.
  auto st = db.prepare(calendar_sql::kEventsInRange);
  // The upper instant is the start of the day after `to`, so the last day is covered in full even
  // when a clock change makes it 23 or 25 hours long. The plain dates are there for all-day
  // events, which have no instants.
  st.bind_all(account_id, day_start_utc(from, zone), day_start_utc(next_day(to), zone), from, to);
  std::string out = "{\"events\":[";
  for (bool first = true; st.step(); first = false) {
    if (!first) out += ',';
    write_event_json(out, st);
  }
  return out + "]}";
}

Result<json> Calendar::event_context(Database& db, const std::string& account_id,
                                     const std::string& event_id, const std::string& scope) {
  TRY_OK(require_available());
  if (scope != "all" && scope != "people" && scope != "series") return fail(400, text::kBadRequest);
  TRY_OK(require_connected(db, account_id));
  json event = TRY(load_event(db, account_id, event_id));

  // Participants: the people the user meets, so neither the user nor rooms.
  json participants = json::array();
  // Only attendees matched to a person land here, and this list drives the open items below.
  // Unmatched ones are still listed as participants, with null person fields.
  std::vector<std::string> person_ids;
  for (const auto& a : event["attendees"]) {
    // Indexing a const JSON object with an absent key is undefined behaviour. This works because
    // event_from_google writes name and email for each attendee; a key added later needs value()
    // as long as older rows may lack it.
    if (a.value("self", false) || a.value("resource", false) || !a["email"].is_string()) continue;
    json p = {{"name", a["name"]},
              {"email", a["email"]},
              {"person_id", nullptr},
              {"person_name", nullptr}};
    auto st = db.prepare(calendar_sql::kAttendeePerson);
    st.bind_all(account_id, a["email"].get<std::string>());
    if (st.step()) {
      p["person_id"] = st.text(0);
      p["person_name"] = st.text(1);
      person_ids.push_back(st.text(0));
    }
    participants.push_back(std::move(p));
  }

  json meetings = json::array(), meeting_ids = json::array();
  {
    auto st = db.prepare(calendar_sql::kLinkedMeetings);
    st.bind_all(account_id, event_id);
    while (st.step()) {
      meetings.push_back({{"id", st.text(0)}, {"title", st.text(1)}, {"url", "/i/" + st.text(0)}});
      meeting_ids.push_back(st.text(0));
    }
  }

  // Open work with the linked people: what is likely to come up.
  json open_items = json::array();
  // An item tied to two participants, or to one person invited under two addresses, turns up more
  // than once. The set keeps the first and drops the rest, so items follow the order of the
  // participants.
  std::set<std::string> seen;
  for (const auto& person : person_ids) {
    auto st = db.prepare(calendar_sql::kOpenItemsOfPerson);
    st.bind_all(person, account_id);
    while (st.step()) {
      if (!seen.insert(st.text(0)).second) continue;
      auto opt = [&](int i) { return st.is_null(i) ? json(nullptr) : json(st.text(i)); };
      open_items.push_back({{"id", st.text(0)},
                            {"title", st.text(1)},
                            {"url", "/i/" + st.text(0)},
                            {"type", st.text(2)},
                            {"status", st.text(3)},
                            {"due_date", opt(4)},
                            {"follow_up_date", opt(5)}});
    }
  }

  json series = json::array();
  // The id is null for an event outside a series, and the list then stays empty.
  if (event["series_id"].is_string()) {
    auto st = db.prepare(calendar_sql::kSeriesEvents);
    st.bind_all(account_id, event["series_id"].get<std::string>(), event_id);
    while (st.step())
      series.push_back({{"id", st.text(0)}, {"starts_at", st.text(1)}, {"title", st.text(2)}});
  }
  // The event is moved only here, after its attendees and series id have been read.
  return json{{"event", std::move(event)},
              {"participants", std::move(participants)},
              {"linked_meetings", std::move(meetings)},
              {"linked_meeting_ids", std::move(meeting_ids)},
              {"open_items", std::move(open_items)},
              {"series_events", std::move(series)}};
}

Result<void> Calendar::link_person(const std::string& account_id, const std::string& event_id,
                                   const json& body) {
  TRY_OK(require_available());
  // contains() is false for anything but an object, so a body that is an array or a string also
  // ends in this 400.
  if (!body.contains("email") || !body["email"].is_string()) return fail(400, text::kBadRequest);
  const std::string email = body["email"];
  // One writer lease covers the checks and the write, so the link is made on the same connection
  // that confirmed the attendee and the person.
  auto lease = pool_.writer();
  Database& db = lease.db();
  json event = TRY(load_event(db, account_id, event_id));
  bool attends = false;
  // The address must match exactly, case included, and a null email never equals it.
  for (const auto& a : event["attendees"]) attends |= a["email"] == email;
  if (!attends) return fail(404, text::kParticipantNotFound);
  // A link is the user's word that this address is this person, on every event.
  if (body.value("person_id", json()).is_null()) {
    // An absent person_id leads here just like an explicit null, so a body with only an email
    // removes the link.
    db.run(calendar_sql::kUnlinkAttendee, account_id, email);
    return {};
  }
  if (!body["person_id"].is_string()) return fail(400, text::kBadRequest);
  const std::string person_id = body["person_id"];
  auto st = db.prepare(calendar_sql::kItemKind);
  st.bind_all(person_id, account_id);
  if (!st.step()) return fail(404, text::kPersonNotFound);
  if (st.text(0) != "person") return fail(400, text::kNotAPerson);
  // Ends the open read before the write on the same connection. Columns of the row have to be read
  // before this point.
  st.reset();
  db.run(calendar_sql::kLinkAttendee, account_id, email, person_id);
  return {};
}

Result<void> Calendar::link_meeting(const std::string& account_id, const std::string& event_id,
                                    const json& body) {
  TRY_OK(require_available());
  if (!body.contains("meeting_id") || !body["meeting_id"].is_string())
    return fail(400, text::kBadRequest);
  const std::string meeting_id = body["meeting_id"];
  const bool remove = body.value("remove", false);
  auto lease = pool_.writer();
  Database& db = lease.db();
  // Only the event's existence matters here; its content is dropped and a 404 is passed on.
  TRY_OK(load_event(db, account_id, event_id));
  // Unlinking skips the item check below, so a link can still be removed when its meeting record
  // is gone or has changed kind.
  if (remove) {
    db.run(calendar_sql::kUnlinkMeeting, account_id, event_id, meeting_id);
    return {};
  }
  auto st = db.prepare(calendar_sql::kItemKind);
  st.bind_all(meeting_id, account_id);
  if (!st.step() || st.text(0) != "meeting") return fail(404, text::kMeetingNotFound);
  st.reset();
  db.run(calendar_sql::kLinkMeeting, account_id, event_id, meeting_id);
  return {};
}

}  // namespace orvane::service

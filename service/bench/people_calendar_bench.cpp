// The person page and a month of the calendar at 100 000 items and 5 000 events in one
// account (200 people, events with attendees over nine months), one keep-alive client as
// the pages use it. Targets: person read p99 ≤ 20 ms, month of events p99 ≤ 20 ms; the
// program exits 1 when one is missed.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "load_kit.h"

using namespace orvane::bench;

namespace {

constexpr int kEvents = 5000;
constexpr int kSamples = 400;
// Days are drawn from 1 January to 27 September 2027, which is why the month requests stay within
// January to September.
constexpr int kDays = 270;

// Gives a zero-padded date such as 2027-03-05, the form used both in the event rows and in the
// request's from and to.
std::string day_text(std::chrono::sys_days d) {
  const std::chrono::year_month_day ymd(d);
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return out;
}

// A connected calendar and its events, straight into the database.
void seed_events(const std::filesystem::path& db_file, const std::string& account,
                 std::mt19937& rng) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  // One transaction for all the rows, so SQLite does not commit to disk once per event.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  auto exec = [&](const std::string& sql) {
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  };
  exec(
      "INSERT INTO calendar_connections (account_id, refresh_token, access_token, expires_ms) "
      "VALUES ('" +
      account + "', 'sealed', 'sealed', 0)");
  // This calendar id has to match the calendar_id written as a literal in the event INSERT below.
  exec("INSERT INTO calendar_calendars (account_id, id, title, is_primary, selected) VALUES ('" +
       account + "', 'bench@example.com', 'bench@example.com', 1, 1)");
  sqlite3_stmt* st = nullptr;
  // calendar_id is a literal, so the parameters skip it: 1 account, 2 id, 3 google_id, 4 title, 5
  // and 6 the timed start and end, 7 and 8 the all-day dates, 9 series, 10 attendees.
  sqlite3_prepare_v2(
      db,
      "INSERT INTO calendar_events (account_id, id, calendar_id, google_id, title, starts_at, "
      "ends_at, start_date, end_date, series_id, attendees) VALUES (?, ?, 'bench@example.com', ?, "
      "?, "
      "?, ?, ?, ?, ?, ?)",
      -1, &st, nullptr);
  const auto first = std::chrono::sys_days(std::chrono::year(2027) / 1 / 1);
  for (int i = 0; i < kEvents; ++i) {
    const auto day = first + std::chrono::days(rng() % kDays);
    // One event in twenty is all-day, 250 of the 5 000.
    const bool all_day = i % 20 == 0;
    // Starts fall on the hour from 08:00 to 17:00, and with half an hour each the last ends at
    // 17:30, so no timed event crosses midnight.
    const int hour = 8 + static_cast<int>(rng() % 10);
    nlohmann::json attendees = nlohmann::json::array();
    attendees.push_back({{"name", "Eu"},
                         {"email", "bench@example.com"},
                         {"self", true},
                         {"resource", false},
                         {"declined", false}});
    // Three independent draws, so the same address can appear twice in one event.
    for (int a = 0; a < 3; ++a) {
      const std::string email = "pessoa" + std::to_string(rng() % kPeople) + "@example.com";
      attendees.push_back({{"name", email},
                           {"email", email},
                           {"self", false},
                           {"resource", false},
                           {"declined", false}});
    }
    const std::string id = "ev" + std::to_string(i);
    const std::string title = "Reunião sobre " + kWords[rng() % kWords.size()];
    // Hours below 10 need the extra zero: 9 becomes T09:00:00.000Z.
    const std::string starts =
        day_text(day) + (hour < 10 ? "T0" : "T") + std::to_string(hour) + ":00:00.000Z";
    const std::string ends =
        day_text(day) + (hour < 10 ? "T0" : "T") + std::to_string(hour) + ":30:00.000Z";
    // An all-day event ends on the day after it starts. Adding to the day count rolls over months:
    // 2027-01-31 gives 2027-02-01.
    const std::string date = day_text(day), next = day_text(day + std::chrono::days(1));
    // 50 series of 100 events each.
    const std::string series = "series" + std::to_string(i % 50);
    const std::string att = attendees.dump();
    sqlite3_bind_text(st, 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, title.c_str(), -1, SQLITE_TRANSIENT);
    // An event fills either the timed pair or the date pair. The other pair must be set to NULL
    // explicitly, because sqlite3_reset keeps the bindings of the previous row.
    if (all_day) {
      sqlite3_bind_null(st, 5);
      sqlite3_bind_null(st, 6);
      sqlite3_bind_text(st, 7, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 8, next.c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_text(st, 5, starts.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 6, ends.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_null(st, 7);
      sqlite3_bind_null(st, 8);
    }
    sqlite3_bind_text(st, 9, series.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 10, att.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec("COMMIT; PRAGMA optimize;");
  sqlite3_close(db);
}

// Sends the requests one after another. A false result counts as an error but its time stays in
// the samples. There is no warm-up here, so the caller does that first.
Figures timed(int samples, const std::function<bool()>& request) {
  Figures f;
  const auto start = Clock::now();
  for (int i = 0; i < samples; ++i) {
    const auto t = Clock::now();
    if (!request()) ++f.errors;
    f.samples.push_back(ms_since(t));
  }
  f.seconds = ms_since(start) / 1000;
  return f;
}

// Uses the same index rule as report, so the verdict is taken on the same sample that the printed
// line shows.
double p99(std::vector<double> s) {
  std::sort(s.begin(), s.end());
  return s.empty() ? 0 : s[static_cast<std::size_t>(0.99 * (s.size() - 1))];
}

}  // namespace

int main() {
  // One generator feeds the items, the events and then the choice of requests, so an extra draw
  // anywhere shifts everything after it.
  std::mt19937 rng(11);
  std::printf("person read and calendar month at 100 000 items and %d events\n", kEvents);
  const Account account = new_account("bench@example.com");
  std::vector<std::string> ids, people;
  // Both seedings write to the file while no service runs on it; the one being measured starts
  // afterwards.
  seed(account.data / "data" / "orvane.db", account.id, 0, 100000, rng, ids, people);
  seed_events(account.data / "data" / "orvane.db", account.id, rng);

  ServiceProcess service(account.data, {.args = {"--google-client-id", "bench.apps.example"}});
  Client client(service.port(), account.cookie, account.id);
  // Warm the caches the way a user who has been working a while has them.
  for (int i = 0; i < 20; ++i) client.get("/api/people/" + people[i % people.size()]);

  const Figures person = timed(
      kSamples, [&] { return client.get("/api/people/" + people[rng() % people.size()]) == 200; });
  const Figures month = timed(kSamples, [&] {
    const int m = 1 + static_cast<int>(rng() % 9);
    const auto first = std::chrono::sys_days(std::chrono::year(2027) / m / 1);
    // The calendar library finds the month's last day, 28 for February 2027 and 31 for March.
    const auto last = std::chrono::sys_days(std::chrono::year(2027) / m / std::chrono::last);
    return client.get("/api/calendar/events?from=" + day_text(first) + "&to=" + day_text(last)) ==
           200;
  });
  service.stop();
  report("person read", person);
  // 5 000 events over 270 days is about 18.5 a day, or roughly 560 in a month of 30.3 days.
  report("calendar month (about 560 events)", month);
  // A single failed request misses the target, however fast the rest were.
  const bool met =
      p99(person.samples) <= 20.0 && p99(month.samples) <= 20.0 && !person.errors && !month.errors;
  std::printf("targets: person read p99 %.2f ms (≤ 20), month p99 %.2f ms (≤ 20): %s\n",
              p99(person.samples), p99(month.samples), met ? "met" : "MISSED");
  // The service has been stopped by now, so its folder can go.
  std::filesystem::remove_all(account.data);
  return met ? 0 : 1;
}

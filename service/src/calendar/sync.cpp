// Synchronising with Google Calendar in bounded passes: the calendar list, then the
// events of the selected calendars page by page. Each page is stored in its own
// transaction with the position it reached, so a pass that fails keeps everything stored
// before it and the next pass goes on from there.
#include <chrono>

#include "calendar/calendar.h"
#include "calendar/event_record.h"
#include "calendar/http_client.h"
#include "calendar/messages.h"
#include "calendar/sql.h"
#include "util/clock.h"

namespace orvane::service {

namespace {

namespace text = calendar_text;

constexpr int kPagesPerPass = 4;
constexpr int kMaxCalendars = 100;
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
constexpr std::int64_t kStaleSyncMs = 10 * 60 * 1000;

// The page shows 90 days back and 180 ahead in the user's zone; a day more on each side
// covers every zone.
std::string window_start() {
  return iso_timestamp(now_ms() - 91 * kDayMs);
}
std::string window_end() {
  return iso_timestamp(now_ms() + 181 * kDayMs);
}

HttpError failure_of(const GoogleError& e) {
  if (e.kind == GoogleError::Kind::Revoked) return {409, text::kReconnect};
  return {502, text::kSyncFailed};
}

struct CalendarRow {
  std::string id;
  bool selected = false, available = false;
  std::optional<std::string> sync_token, page_token, page_mode;
  std::int64_t generation = 0;
};

std::vector<CalendarRow> calendars_of(Pool& pool, const std::string& account_id) {
  auto lease = pool.reader();
  auto st = lease.db().prepare(calendar_sql::kCalendars);
  st.bind(1, account_id);
  std::vector<CalendarRow> out;
  while (st.step())
    out.push_back({st.text(0), st.integer(2) != 0, st.integer(3) != 0, st.optional_text(4),
                   st.optional_text(5), st.optional_text(6), st.integer(7)});
  return out;
}

}  // namespace

Result<std::string> Calendar::access_token(const std::string& account_id) {
  std::optional<std::string> access, refresh;
  std::int64_t expires = 0;
  {
    auto lease = pool_.reader();
    auto st = lease.db().prepare(calendar_sql::kConnection);
    st.bind(1, account_id);
    if (!st.step() || st.is_null(1)) return fail(409, text::kNotConnected);
    if (!st.is_null(0)) access = box_.open(st.text(0), account_id);
    refresh = box_.open(st.text(1), account_id);
    expires = st.integer(2);
  }
  // A token that cannot be opened (the key changed) is as good as revoked.
  if (!refresh) return fail(409, text::kReconnect);
  if (access && expires > now_ms() + 60 * 1000) return *access;
  auto grant = google_.refresh(*refresh);
  if (!grant) return std::unexpected(failure_of(grant.error()));
  auto lease = pool_.writer();
  lease.db().run(calendar_sql::kSaveGrant, account_id, box_.seal(grant->access_token, account_id),
                 grant->refresh_token ? std::optional(box_.seal(*grant->refresh_token, account_id))
                                      : std::nullopt,
                 grant->expires_at_ms);
  return grant->access_token;
}

GoogleResult<json> Calendar::api_get(const std::string& account_id, std::string& token,
                                     const std::string& path, const std::string& query) {
  auto reply = google_.get(token, path, query);
  if (reply || reply.error().kind != GoogleError::Kind::Revoked) return reply;
  // An access token can end before its time (a password change): one fresh try.
  {
    auto lease = pool_.writer();
    lease.db().run(calendar_sql::kExpireAccess, account_id);
  }
  auto fresh = access_token(account_id);
  if (!fresh) return std::unexpected(GoogleError{GoogleError::Kind::Revoked, "refresh"});
  token = *fresh;
  return google_.get(token, path, query);
}

Result<bool> Calendar::sync_calendar_list(const std::string& account_id, std::string& token) {
  std::vector<json> listed;
  std::string page;
  for (int n = 0;; ++n) {
    if (n == 10 || listed.size() > kMaxCalendars) return fail(409, text::kTooManyCalendars);
    std::string query = "minAccessRole=reader&maxResults=250";
    if (!page.empty()) query += "&pageToken=" + url_encode(page);
    auto reply = api_get(account_id, token, "/users/me/calendarList", query);
    if (!reply) return std::unexpected(failure_of(reply.error()));
    if (reply->contains("items") && (*reply)["items"].is_array())
      for (const auto& c : (*reply)["items"]) listed.push_back(c);
    page = reply->value("nextPageToken", std::string());
    if (page.empty()) break;
  }
  if (listed.size() > kMaxCalendars) return fail(409, text::kTooManyCalendars);
  auto lease = pool_.writer();
  Database& db = lease.db();
  Transaction tx(db);
  // Calendars the user no longer sees stay known (and selected) but unavailable.
  db.run(calendar_sql::kMarkCalendarsGone, account_id);
  int position = 0;
  for (const auto& c : listed) {
    if (!c.contains("id") || !c["id"].is_string()) continue;
    const std::string id = c["id"];
    const bool primary = c.value("primary", false);
    std::string title = c.value("summaryOverride", c.value("summary", id));
    db.run(calendar_sql::kUpsertCalendar, account_id, id, title, primary, position++);
    // The primary calendar's id is the account's address.
    if (primary) db.run(calendar_sql::kSetAccountName, id, account_id);
  }
  tx.commit();
  return true;
}

Result<bool> Calendar::sync_events(const std::string& account_id, std::string& token) {
  int budget = kPagesPerPass;
  bool skipped = false;
  for (auto cal : calendars_of(pool_, account_id)) {
    if (!cal.selected || !cal.available) continue;
    if (budget == 0) {
      skipped = true;  // not even looked at in this pass
      continue;
    }
    while (budget > 0) {
      // Without a position in a listing: incremental when a sync token is known, else
      // a full listing of the window under a new generation.
      std::string mode = cal.page_token ? cal.page_mode.value_or("full")
                                        : (cal.sync_token ? "incremental" : "full");
      if (!cal.page_token && mode == "full") ++cal.generation;
      std::string query = "singleEvents=true&maxResults=250";
      if (mode == "incremental")
        query += "&syncToken=" + url_encode(*cal.sync_token);
      else
        query += "&timeMin=" + url_encode(window_start()) + "&timeMax=" + url_encode(window_end());
      if (cal.page_token) query += "&pageToken=" + url_encode(*cal.page_token);
      --budget;
      auto reply =
          api_get(account_id, token, "/calendars/" + url_encode(cal.id) + "/events", query);
      if (!reply && reply.error().kind == GoogleError::Kind::SyncTokenGone &&
          mode == "incremental") {
        // Google forgot where we were: list everything again; what the new listing does
        // not bring back goes when it ends, so the page keeps its events meanwhile.
        cal.sync_token.reset();
        cal.page_token.reset();
        auto lease = pool_.writer();
        lease.db().run(calendar_sql::kSavePosition, account_id, cal.id, nullptr, nullptr, nullptr,
                       cal.generation);
        continue;
      }
      if (!reply) return std::unexpected(failure_of(reply.error()));
      const std::string next_page = reply->value("nextPageToken", std::string());
      const std::string next_sync = reply->value("nextSyncToken", std::string());
      auto lease = pool_.writer();
      Database& db = lease.db();
      Transaction tx(db);
      if (reply->contains("items") && (*reply)["items"].is_array())
        for (const auto& item : (*reply)["items"]) {
          auto record = event_from_google(item, cal.id);
          if (!record) continue;
          if (record->cancelled) {
            db.run(calendar_sql::kDeleteEvent, account_id, record->id);
            continue;
          }
          store_event(db, account_id, *record, cal.generation);
        }
      if (!next_page.empty()) {
        cal.page_token = next_page;
        cal.page_mode = mode;
      } else {
        cal.page_token.reset();
        cal.page_mode.reset();
        if (!next_sync.empty()) cal.sync_token = next_sync;
        if (mode == "full") db.run(calendar_sql::kSweepEvents, account_id, cal.id, cal.generation);
      }
      db.run(calendar_sql::kSavePosition, account_id, cal.id, cal.sync_token, cal.page_token,
             cal.page_mode, cal.generation);
      tx.commit();
      if (!cal.page_token) break;  // this calendar is current
    }
  }
  for (const auto& cal : calendars_of(pool_, account_id))
    if (cal.selected && cal.available && (cal.page_token || !cal.sync_token)) return true;
  return skipped;
}

Result<json> Calendar::sync_pass(const std::string& account_id) {
  TRY_OK(require_available());
  {
    auto lease = pool_.writer();
    Database& db = lease.db();
    db.run(calendar_sql::kStartSync, account_id, now_ms(), now_ms() - kStaleSyncMs);
    if (db.changes() == 0) {
      auto st = db.prepare(calendar_sql::kConnection);
      st.bind(1, account_id);
      if (!st.step() || st.is_null(1)) return fail(409, text::kNotConnected);
      return fail(409, text::kBusy);
    }
  }
  auto run = [&]() -> Result<bool> {
    std::string token = TRY(access_token(account_id));
    // The list is read again at the start of each round, not in the middle of one.
    bool mid_round = false;
    for (const auto& cal : calendars_of(pool_, account_id)) mid_round |= cal.page_token.has_value();
    if (!mid_round) TRY_OK(sync_calendar_list(account_id, token));
    return sync_events(account_id, token);
  };
  Result<bool> outcome = fail(500, text::kSyncFailed);
  try {
    outcome = run();
  } catch (const std::exception&) {
    outcome = fail(500, text::kSyncFailed);
  }
  json result = {{"has_more", outcome ? *outcome : false}};
  {
    auto lease = pool_.writer();
    lease.db().run(calendar_sql::kEndSync, account_id,
                   outcome ? std::optional<std::string>() : std::optional(outcome.error().message),
                   result.dump(),
                   outcome ? std::optional(now_iso()) : std::optional<std::string>());
  }
  if (!outcome) return std::unexpected(outcome.error());
  auto lease = pool_.reader();
  json out = state(lease.db(), account_id);
  return json{{"plugin", out["plugin"]}, {"result", result}};
}

}  // namespace orvane::service

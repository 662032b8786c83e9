// Connecting and disconnecting an account, the state the pages read, the selection, and
// the background sync.
#include "calendar/calendar.h"

#include "calendar/messages.h"
#include "calendar/sql.h"
#include "util/clock.h"
#include "util/crypto.h"

namespace orvane::service {

namespace {

namespace text = calendar_text;

// An authorisation not finished within this time is refused.
constexpr std::int64_t kStateLifetimeMs = 10 * 60 * 1000;
// A pass that never said it ended (the process stopped) no longer blocks after this.
constexpr std::int64_t kStaleSyncMs = 10 * 60 * 1000;

std::string state_key(const std::string& state) {
  return sha256_hex("calendar-oauth\n" + state);
}

bool well_formed_state(const std::string& state) {
  if (state.size() != 43) return false;
  for (unsigned char c : state)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

Calendar::Calendar(Pool& pool, GoogleClient google, TokenBox box,
                   std::function<std::string()> redirect_uri)
    : pool_(pool),
      google_(std::move(google)),
      box_(std::move(box)),
      redirect_uri_(std::move(redirect_uri)) {}

Calendar::~Calendar() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (background_.joinable()) background_.join();
}

Result<void> Calendar::require_available() const {
  if (!available()) return fail(503, text::kNotConfigured);
  return {};
}

json Calendar::state(Database& db, const std::string& account_id) {
  json plugin = {{"id", "google-calendar"}, {"available", available()}, {"connected", false},
                 {"syncing", false},        {"account_name", nullptr},  {"last_synced_at", nullptr},
                 {"last_error", nullptr},   {"result", nullptr}};
  json calendars = json::array();
  auto st = db.prepare(calendar_sql::kConnection);
  st.bind(1, account_id);
  if (st.step()) {
    plugin["connected"] = !st.is_null(1);
    plugin["syncing"] = !st.is_null(4) && st.integer(4) >= now_ms() - kStaleSyncMs;
    if (!st.is_null(3)) plugin["account_name"] = st.text(3);
    if (!st.is_null(5)) plugin["last_synced_at"] = st.text(5);
    if (!st.is_null(6)) plugin["last_error"] = st.text(6);
    if (!st.is_null(7)) plugin["result"] = json::parse(st.text(7), nullptr, false);
    auto cals = db.prepare(calendar_sql::kCalendars);
    cals.bind(1, account_id);
    while (cals.step())
      calendars.push_back({{"id", cals.text(0)},
                           {"title", cals.text(1)},
                           {"selected", cals.integer(2) != 0},
                           {"available", cals.integer(3) != 0}});
  }
  if (!available()) plugin["connected"] = false;
  return {{"plugin", plugin}, {"calendars", calendars}};
}

Result<json> Calendar::connect(const std::string& account_id, ClientKind client) {
  TRY_OK(require_available());
  const std::string state = random_url_token();
  const std::string verifier = random_url_token() + random_url_token();  // 86 characters
  {
    auto lease = pool_.writer();
    Database& db = lease.db();
    Transaction tx(db);
    db.run(calendar_sql::kDropOldStates, now_ms() - 24 * 60 * 60 * 1000);
    db.run(calendar_sql::kInsertState, state_key(state), account_id, verifier,
           client == ClientKind::Desktop ? "desktop" : "web", now_ms());
    tx.commit();
  }
  return json{{"url", google_.authorization_url(redirect_uri_(), state, pkce_challenge(verifier))}};
}

std::string Calendar::callback(const std::string& state, const std::string& code,
                               const std::string& provider_error) {
  static const std::string kWeb = "/settings/user?plugin=google-calendar";
  if (!available() || !well_formed_state(state)) return kWeb + "&plugin_error=1";
  auto lease = pool_.writer();
  Database& db = lease.db();
  auto st = db.prepare(calendar_sql::kStateByHash);
  st.bind(1, state_key(state));
  if (!st.step()) return kWeb + "&plugin_error=1";  // not ours: say nothing more
  const bool desktop = st.text(2) == "desktop";
  const bool fresh = st.integer(3) >= now_ms() - kStateLifetimeMs;
  st.reset();
  const std::string base = desktop ? std::string("orvane://oauth/google-calendar?") : kWeb + "&";
  // A second arrival with the same state (a replayed address) changes nothing.
  const bool failed = !provider_error.empty() || code.empty();
  if (fresh) {
    db.run(calendar_sql::kStoreCallback, state_key(state),
           failed ? std::optional<std::string>() : std::optional<std::string>(code),
           failed ? std::optional<std::string>(provider_error.empty() ? "no_code" : provider_error)
                  : std::optional<std::string>());
  }
  const bool stored = fresh && db.changes() == 1;
  std::string to = base + "oauth=" + state;
  if (failed || !stored) to += "&plugin_error=1";
  return to;
}

Result<void> Calendar::finish(const std::string& account_id, const std::string& state) {
  TRY_OK(require_available());
  if (!well_formed_state(state)) return fail(400, text::kFinishFailed);
  std::string verifier, code;
  {
    auto lease = pool_.writer();
    Database& db = lease.db();
    Transaction tx(db);
    auto st = db.prepare(calendar_sql::kStateByHash);
    st.bind(1, state_key(state));
    // Another account's state, an unknown one, a used one or an old one: all refused
    // alike, and a refused state stays refused.
    if (!st.step() || st.text(0) != account_id || st.integer(6) != 0 ||
        st.integer(3) < now_ms() - kStateLifetimeMs || st.is_null(4))
      return fail(400, text::kFinishFailed);
    verifier = st.text(1);
    code = st.text(4);
    st.reset();
    db.run(calendar_sql::kUseState, state_key(state));
    tx.commit();
  }
  auto grant = google_.exchange_code(code, verifier, redirect_uri_());
  if (!grant || !grant->refresh_token) return fail(400, text::kFinishFailed);
  // A token answer may leave `scope` out when it is what was asked (RFC 6749, 5.1); one
  // that names scopes without calendar access is a user who unticked it on consent.
  if (!grant->scope.empty() && grant->scope.find(kCalendarScope) == std::string::npos) {
    (void)google_.revoke(*grant->refresh_token);
    return fail(400, text::kScopeMissing);
  }
  auto lease = pool_.writer();
  lease.db().run(calendar_sql::kSaveGrant, account_id, box_.seal(grant->access_token, account_id),
                 box_.seal(*grant->refresh_token, account_id), grant->expires_at_ms);
  return {};
}

Result<void> Calendar::disconnect(const std::string& account_id) {
  TRY_OK(require_available());
  std::optional<std::string> refresh;
  {
    auto lease = pool_.reader();
    auto st = lease.db().prepare(calendar_sql::kConnection);
    st.bind(1, account_id);
    if (st.step() && !st.is_null(1)) refresh = box_.open(st.text(1), account_id);
  }
  // The grant is given back to Google; whatever it answers, this service keeps no token.
  // (Revoking the refresh token ends the access tokens made from it too.)
  if (refresh) (void)google_.revoke(*refresh);
  auto lease = pool_.writer();
  Database& db = lease.db();
  Transaction tx(db);
  // Links from attendees to people and from events to meetings are the user's own
  // records: they stay, and come back with the same events on a new connection.
  db.run(calendar_sql::kDeleteAllEvents, account_id);
  db.run(calendar_sql::kDeleteCalendars, account_id);
  db.run(calendar_sql::kDeleteConnection, account_id);
  tx.commit();
  return {};
}

Result<void> Calendar::select(const std::string& account_id, const json& ids) {
  TRY_OK(require_available());
  if (!ids.is_array() || ids.size() > 250) return fail(400, text::kBadSelection);
  auto lease = pool_.writer();
  Database& db = lease.db();
  Transaction tx(db);
  db.run(calendar_sql::kClearSelection, account_id);
  for (const auto& id : ids) {
    if (!id.is_string()) return fail(400, text::kBadSelection);
    auto st = db.prepare(calendar_sql::kCalendarExists);
    st.bind_all(account_id, id.get<std::string>());
    if (!st.step()) return fail(400, text::kBadSelection);
    st.reset();
    db.run(calendar_sql::kSelectCalendar, account_id, id.get<std::string>());
  }
  tx.commit();
  return {};
}

void Calendar::start_background(std::chrono::milliseconds interval) {
  if (!available() || background_.joinable()) return;
  background_ = std::thread([this, interval] { background_loop(interval); });
}

void Calendar::background_loop(std::chrono::milliseconds interval) {
  for (;;) {
    {
      std::unique_lock lock(stop_mutex_);
      if (stop_cv_.wait_for(lock, interval, [this] { return stopping_; })) return;
    }
    std::vector<std::string> accounts;
    {
      auto lease = pool_.reader();
      auto st = lease.db().prepare(calendar_sql::kConnectedAccounts);
      while (st.step()) accounts.push_back(st.text(0));
    }
    for (const auto& account : accounts) {
      // As many passes as the client's own loop would make; a busy or failing account
      // is left for the next round (its last_error says why).
      for (int pass = 0; pass < 30; ++pass) {
        {
          std::lock_guard lock(stop_mutex_);
          if (stopping_) return;
        }
        try {
          auto r = sync_pass(account);
          if (!r || !(*r)["result"].value("has_more", false)) break;
        } catch (const std::exception&) {
          break;  // a database failure: the next round tries again
        }
      }
    }
  }
}

}  // namespace orvane::service

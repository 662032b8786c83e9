/*
 * Runs an HTTP server on a loopback port in its own thread and answers from in-memory maps, which
 * a test changes directly through the public methods. A code from issue_code is traded at the
 * token route for an access and a refresh token, and the access token then decides whose calendars
 * the calendar routes read. One mutex guards the maps and the plain counters shared by the test
 * and the request handlers. An event put or cancelled takes the next value of a version counter,
 * and a sync token is simply that counter's value, so an incremental listing comes down to
 * comparing two numbers.
 */
#pragma once
// A loopback stand-in for Google's OAuth 2.0 endpoints (token, revoke) and the Calendar
// API v3 (calendarList, events), answering in Google's documented shapes: the token
// endpoint's JSON and its "invalid_grant" error, pages with nextPageToken, a
// nextSyncToken on the last page, cancelled events in incremental listings, and 410 Gone
// for a sync token it no longer honours. It checks what Google checks: the client, the
// PKCE verifier against the challenge, the redirect address, bearer tokens.
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::test {

using nlohmann::json;

class GoogleStandIn {
 public:
  static constexpr const char* kClientId = "test-client.apps.example";
  static constexpr const char* kClientSecret = "test-secret";
  static constexpr const char* kScope = "https://www.googleapis.com/auth/calendar.readonly";

  struct Calendar {
    json entry;                           // the calendarList entry
    std::map<std::string, json> events;   // by event id, "status" "cancelled" when deleted
    // Holds the same ids as events, because the methods that store or drop an event touch both
    // maps. The incremental listing depends on it: its at() throws for an id missing here.
    std::map<std::string, long> changed;  // event id → version of its last change
  };
  struct User {
    std::map<std::string, Calendar> calendars;
  };

  // Returns once the server is running, so a test can hand flags() to a service straight away.
  GoogleStandIn() {
    server_.Post("/token",
                 [this](const httplib::Request& req, httplib::Response& res) { token(req, res); });
    server_.Post("/revoke", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The token is recorded whether or not it was ever issued; the refresh grant looks in this
      // set and turns it away.
      revoked_.insert(req.get_param_value("token"));
      res.set_content("", "application/json");
    });
    server_.Get(
        "/calendar/v3/users/me/calendarList",
        [this](const httplib::Request& req, httplib::Response& res) { calendar_list(req, res); });
    // The capture group is the calendar id, which the handler reads back as matches[1].
    server_.Get(R"(/calendar/v3/calendars/([^/]+)/events)",
                [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
    // Binding comes before the thread starts, so port_ is already set when base() is first called.
    // The listening call blocks and therefore needs its own thread.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~GoogleStandIn() {
    // Stopping makes the listening call return, which lets the join finish. A std::thread
    // destroyed while still joinable would end the whole test program.
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> flags() const {
    return {"--google-client-id",  kClientId,
            "--google-auth-url",   base() + "/auth",
            "--google-token-url",  base() + "/token",
            "--google-revoke-url", base() + "/revoke",
            "--google-api-url",    base() + "/calendar/v3"};
  }

  // What the consent page does: a code for this user, bound to the challenge.
  std::string issue_code(const std::string& user, const std::string& challenge,
                         const std::string& redirect_uri, const std::string& scope = kScope) {
    std::lock_guard lock(mutex_);
    // Codes and tokens draw on one counter, so their numbers never repeat: a first sign-in gives
    // code-1, access-2 and refresh-3.
    const std::string code = "code-" + std::to_string(++serial_);
    codes_[code] = {user, challenge, redirect_uri, scope};
    return code;
  }

  // Test-side changes at "Google".
  void put_event(const std::string& user, const std::string& calendar, json event) {
    std::lock_guard lock(mutex_);
    // Indexing creates the user and the calendar when they are new, so events may be put before
    // add_calendar is called.
    auto& cal = users_[user].calendars[calendar];
    // The id is copied out first, because the move on the next line empties event.
    const std::string id = event["id"];
    cal.events[id] = std::move(event);
    cal.changed[id] = ++version_;
  }
  void cancel_event(const std::string& user, const std::string& calendar, const std::string& id) {
    std::lock_guard lock(mutex_);
    auto& cal = users_[user].calendars[calendar];
    // The event shrinks to a marker that a full listing skips and an incremental listing still
    // reports.
    cal.events[id] = {{"id", id}, {"status", "cancelled"}};
    cal.changed[id] = ++version_;
  }
  // Gone without a trace in any incremental listing: only a full listing shows it.
  void forget_event(const std::string& user, const std::string& calendar, const std::string& id) {
    std::lock_guard lock(mutex_);
    // Both maps lose the id and version_ stays as it was, so no sync token can reveal the removal.
    users_[user].calendars[calendar].events.erase(id);
    users_[user].calendars[calendar].changed.erase(id);
  }
  void add_calendar(const std::string& user, json entry) {
    std::lock_guard lock(mutex_);
    const std::string id = entry["id"];
    // Replaces the listing entry alone; events already put in this calendar stay.
    users_[user].calendars[id].entry = std::move(entry);
  }
  void expire_sync_tokens() {
    std::lock_guard lock(mutex_);
    // Tokens handed out so far carry at most version_, so a bound one higher refuses them all: at
    // version 4 the bound becomes 5 and sync-4 gets 410.
    oldest_sync_version_ = version_ + 1;
  }

  // What the service asked.
  std::vector<std::string> event_queries() {
    std::lock_guard lock(mutex_);
    return event_queries_;
  }
  int refreshes() const { return refreshes_; }
  int served_pages() {
    std::lock_guard lock(mutex_);
    return served_pages_;
  }
  bool revoked(const std::string& token) {
    std::lock_guard lock(mutex_);
    return revoked_.count(token) > 0;
  }
  std::vector<std::string> refresh_tokens_of(const std::string& user) {
    std::lock_guard lock(mutex_);
    // Revoked tokens are included too, since revoking does not erase them from refresh_tokens_.
    std::vector<std::string> out;
    for (const auto& [token, who] : refresh_tokens_)
      if (who == user) out.push_back(token);
    return out;
  }

  // A plain int that request handlers read, so set it while no request is running. The same goes
  // for expires_in.
  int page_size = 2;
  // Seconds, reported to the client and nothing more: access tokens here do not lapse with time.
  int expires_in = 3600;
  // A negative value turns this off. The count covers all users and calendars since the start, so
  // with 3 the fourth page fails, and so do later ones until the value changes.
  std::atomic<int> fail_event_pages_after{-1};  // answer 500 after this many event pages
  std::atomic<int> delay_ms{0};

 private:
  struct Code {
    std::string user, challenge, redirect_uri, scope;
  };

  static std::string s256(const std::string& verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                       verifier.size());
    // The 32-byte digest becomes 43 characters plus the closing NUL, which fits and lets the
    // buffer be returned as a C string.
    char out[64];
    sodium_bin2base64(out, sizeof out, digest, sizeof digest,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
  }

  static void error(httplib::Response& res, int status, const std::string& code) {
    res.status = status;
    res.set_content(json{{"error", code}, {"error_description", code}}.dump(), "application/json");
  }

  // The caller must already hold mutex_, which is not recursive. A refresh passes false for
  // with_refresh, so the client gets no new refresh token and goes on using the old one.
  void grant(httplib::Response& res, const std::string& user, bool with_refresh,
             const std::string& scope) {
    const std::string access = "access-" + std::to_string(++serial_);
    access_tokens_[access] = user;
    json body = {{"access_token", access},
                 {"expires_in", expires_in},
                 {"token_type", "Bearer"},
                 {"scope", scope}};
    if (with_refresh) {
      const std::string refresh = "refresh-" + std::to_string(++serial_);
      refresh_tokens_[refresh] = user;
      body["refresh_token"] = refresh;
    }
    res.set_content(body.dump(), "application/json");
  }

  void token(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    // Checked before the code is looked up, so a wrong client does not use up a valid code.
    if (req.get_param_value("client_id") != kClientId ||
        req.get_param_value("client_secret") != kClientSecret)
      return error(res, 401, "invalid_client");
    const std::string type = req.get_param_value("grant_type");
    if (type == "authorization_code") {
      auto it = codes_.find(req.get_param_value("code"));
      if (it == codes_.end()) return error(res, 400, "invalid_grant");
      // Copied, because the erase that follows destroys the stored entry. As the erase comes
      // before the verifier check, a failed attempt spends the code too.
      const Code code = it->second;
      codes_.erase(it);  // one use
      if (s256(req.get_param_value("code_verifier")) != code.challenge ||
          req.get_param_value("redirect_uri") != code.redirect_uri)
        return error(res, 400, "invalid_grant");
      return grant(res, code.user, true, code.scope);
    }
    if (type == "refresh_token") {
      const std::string refresh = req.get_param_value("refresh_token");
      auto it = refresh_tokens_.find(refresh);
      if (it == refresh_tokens_.end() || revoked_.count(refresh))
        return error(res, 400, "invalid_grant");
      // Counts granted refreshes; refused ones have already returned.
      ++refreshes_;
      return grant(res, it->second, false, kScope);
    }
    error(res, 400, "unsupported_grant_type");
  }

  // The user behind a bearer token, or "" (and a 401 written).
  std::string user_of(const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    // rfind with position 0 tests for the prefix alone, and 7 is the length of "Bearer ". The
    // caller holds mutex_.
    auto it =
        auth.rfind("Bearer ", 0) == 0 ? access_tokens_.find(auth.substr(7)) : access_tokens_.end();
    if (it == access_tokens_.end()) {
      error(res, 401, "authError");
      return "";
    }
    return it->second;
  }

  void calendar_list(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string user = user_of(req, res);
    if (user.empty()) return;
    json items = json::array();
    for (const auto& [id, cal] : users_[user].calendars) items.push_back(cal.entry);
    res.set_content(json{{"kind", "calendar#calendarList"}, {"items", items}}.dump(),
                    "application/json");
  }

  void events(const httplib::Request& req, httplib::Response& res) {
    // Sleeps before taking the lock, so a slow answer does not hold up other requests or the
    // test's own calls.
    if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms.load()));
    std::lock_guard lock(mutex_);
    const std::string user = user_of(req, res);
    if (user.empty()) return;
    // Logged before the failure switch below, so a page answered with 500 appears in event_queries
    // but not in served_pages.
    event_queries_.push_back(req.matches[1].str() + "?" + query_text(req));
    if (fail_event_pages_after >= 0 && served_pages_ >= fail_event_pages_after)
      return error(res, 500, "backendError");
    ++served_pages_;
    auto cal_it = users_[user].calendars.find(req.matches[1].str());
    if (cal_it == users_[user].calendars.end()) return error(res, 404, "notFound");
    const Calendar& cal = cal_it->second;
    // Minus one means a full listing. Zero cannot serve for that, because sync-0 is a real token,
    // given out before any event has changed.
    long since = -1;
    if (req.has_param("syncToken")) {
      since = std::stol(req.get_param_value("syncToken").substr(5));  // "sync-N"
      if (since < oldest_sync_version_) return error(res, 410, "fullSyncRequired");
    }
    std::vector<json> listed;
    for (const auto& [id, ev] : cal.events) {
      // With a token, keeps what changed after it, cancelled events included: for sync-3, version
      // 3 is skipped and version 4 listed. Without one, it leaves cancelled events out.
      if (since >= 0 ? cal.changed.at(id) <= since : ev.value("status", "") == "cancelled")
        continue;
      listed.push_back(ev);
    }
    // A page token holds an offset into the list, which is rebuilt for each request: page-2 starts
    // at the third event.
    const std::size_t offset =
        req.has_param("pageToken") ? std::stoul(req.get_param_value("pageToken").substr(5)) : 0;
    json body = {{"kind", "calendar#events"}, {"items", json::array()}};
    for (std::size_t i = offset; i < listed.size() && i < offset + page_size; ++i)
      body["items"].push_back(listed[i]);
    // With five events and pages of two, offsets 0 and 2 lead on to another page. At offset 4 the
    // sum 6 passes 5, so that page carries the sync token instead.
    if (offset + page_size < listed.size())
      body["nextPageToken"] = "page-" + std::to_string(offset + page_size);
    else
      body["nextSyncToken"] = "sync-" + std::to_string(version_);
    res.set_content(body.dump(), "application/json");
  }

  static std::string query_text(const httplib::Request& req) {
    std::string out;
    for (const auto& [k, v] : req.params) out += (out.empty() ? "" : "&") + k + "=" + v;
    return out;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  long serial_ = 0, version_ = 0, oldest_sync_version_ = 0;
  int served_pages_ = 0;
  std::atomic<int> refreshes_{0};
  std::map<std::string, Code> codes_;
  std::map<std::string, std::string> access_tokens_, refresh_tokens_;
  std::set<std::string> revoked_;
  std::map<std::string, User> users_;
  std::vector<std::string> event_queries_;
};

}  // namespace orvane::test

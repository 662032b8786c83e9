#pragma once
// Google Calendar for one service: connecting an account (OAuth 2.0 authorization code
// with PKCE), keeping its tokens sealed, synchronising calendars and events in bounded
// passes, reading them back, and the user's links from events to people and meetings.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/chat.h"
#include "calendar/google.h"
#include "calendar/secrets.h"
#include "store/pool.h"
#include "util/error.h"

namespace orvane::service {

using nlohmann::json;

enum class ClientKind { Web, Desktop };

class Calendar {
 public:
  // `redirect_uri` gives the callback address (known once the service has its port).
  Calendar(Pool& pool, GoogleClient google, TokenBox box,
           std::function<std::string()> redirect_uri);
  ~Calendar();  // stops the background sync

  bool available() const { return google_.config().configured(); }

  // {"plugin": {...}, "calendars": [...]}.
  json state(Database& db, const std::string& account_id);
  // {"url": the provider's authorisation address}.
  Result<json> connect(const std::string& account_id, ClientKind client);
  // Where the browser goes after the provider: the app's deep link or the settings page.
  std::string callback(const std::string& state, const std::string& code,
                       const std::string& provider_error);
  Result<void> finish(const std::string& account_id, const std::string& state);
  // One bounded pass: {"plugin": ..., "result": {"has_more": ..., ...}}.
  Result<json> sync_pass(const std::string& account_id);
  Result<void> disconnect(const std::string& account_id);
  Result<void> select(const std::string& account_id, const json& ids);

  // {"events": [...]} as JSON text.
  Result<std::string> events(Database& db, const std::string& account_id, const std::string& zone,
                             const std::string& from, const std::string& to);
  Result<json> event_context(Database& db, const std::string& account_id,
                             const std::string& event_id, const std::string& scope);
  // {"content": Markdown, "generated_at", "coverage": {"truncated"}, "sources": [...]}.
  // With a model, the composed brief is the facts it is asked to write from; without
  // one, or when it fails, the composed brief is the answer.
  Result<json> brief(Database& db, const std::string& account_id, const std::string& event_id,
                     const std::string& scope, const std::string& locale);
  void set_model(std::optional<ChatModel> model) { model_ = std::move(model); }
  Result<void> link_person(const std::string& account_id, const std::string& event_id,
                           const json& body);
  Result<void> link_meeting(const std::string& account_id, const std::string& event_id,
                            const json& body);

  // Every connected account, every `interval`, until destruction.
  void start_background(std::chrono::milliseconds interval);

 private:
  Result<void> require_available() const;
  Result<std::string> access_token(const std::string& account_id);
  GoogleResult<json> api_get(const std::string& account_id, std::string& token,
                             const std::string& path, const std::string& query);
  Result<bool> sync_calendar_list(const std::string& account_id, std::string& token);
  Result<bool> sync_events(const std::string& account_id, std::string& token);
  void background_loop(std::chrono::milliseconds interval);

  Pool& pool_;
  GoogleClient google_;
  TokenBox box_;
  std::function<std::string()> redirect_uri_;
  std::optional<ChatModel> model_;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::thread background_;
};

}  // namespace orvane::service

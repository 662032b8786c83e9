#pragma once
// Google's OAuth 2.0 endpoints and the Calendar API v3, read-only. Base addresses are
// settings so that the same code talks to Google or to a stand-in.
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::service {

struct GoogleConfig {
  std::string client_id;      // empty: the integration is not configured here
  std::string client_secret;  // from the environment, never a flag
  std::string auth_url = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string token_url = "https://oauth2.googleapis.com/token";
  std::string revoke_url = "https://oauth2.googleapis.com/revoke";
  std::string api_url = "https://www.googleapis.com/calendar/v3";
  bool configured() const { return !client_id.empty(); }
};

inline constexpr const char* kCalendarScope = "https://www.googleapis.com/auth/calendar.readonly";

struct TokenGrant {
  std::string access_token;
  std::optional<std::string> refresh_token;  // only on the first grant (and sometimes later)
  std::int64_t expires_at_ms = 0;
  std::string scope;
};

// What went wrong talking to Google, sorted by what the sync does about it.
struct GoogleError {
  enum class Kind { Network, Revoked, SyncTokenGone, Other } kind = Kind::Other;
  std::string detail;
};

template <class T>
using GoogleResult = std::expected<T, GoogleError>;

class GoogleClient {
 public:
  explicit GoogleClient(GoogleConfig config) : config_(std::move(config)) {}
  const GoogleConfig& config() const { return config_; }

  std::string authorization_url(const std::string& redirect_uri, const std::string& state,
                                const std::string& challenge) const;
  GoogleResult<TokenGrant> exchange_code(const std::string& code, const std::string& verifier,
                                         const std::string& redirect_uri) const;
  GoogleResult<TokenGrant> refresh(const std::string& refresh_token) const;
  GoogleResult<void> revoke(const std::string& token) const;
  // GET {api}/users/me/calendarList and GET {api}/calendars/{id}/events; `query` is
  // already encoded.
  GoogleResult<nlohmann::json> get(const std::string& access_token, const std::string& path,
                                   const std::string& query) const;

 private:
  GoogleResult<TokenGrant> token_request(const std::string& form) const;
  GoogleConfig config_;
};

}  // namespace orvane::service

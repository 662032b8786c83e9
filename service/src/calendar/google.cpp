/*
 * Speaks to the OAuth endpoints and the calendar API through http_send. The client keeps no
 * tokens: callers store them and pass them in on each call. Consent starts with the address from
 * authorization_url, the returned code goes to exchange_code, and refresh later renews the access
 * token that get needs; both grant calls share token_request. Failures are sorted into GoogleError
 * kinds, so callers can react without reading status codes.
 */
#include "calendar/google.h"

#include "calendar/http_client.h"
#include "util/clock.h"

namespace orvane::service {

using nlohmann::json;

// Joins the parameters with & when the configured address already has a query. The challenge is
// the S256 hash of a verifier the caller has to keep until exchange_code, and state comes back
// unchanged with the callback, so the caller can match it to this attempt.
std::string GoogleClient::authorization_url(const std::string& redirect_uri,
                                            const std::string& state,
                                            const std::string& challenge) const {
  // offline + consent: a refresh token every time, so a reconnect never leaves the
  // service with an access token only.
  return config_.auth_url + (config_.auth_url.find('?') == std::string::npos ? "?" : "&") +
         form_encode({{"client_id", config_.client_id},
                      {"redirect_uri", redirect_uri},
                      {"response_type", "code"},
                      {"scope", kCalendarScope},
                      {"state", state},
                      {"code_challenge", challenge},
                      {"code_challenge_method", "S256"},
                      {"access_type", "offline"},
                      {"prompt", "consent"},
                      {"include_granted_scopes", "true"}});
}

GoogleResult<TokenGrant> GoogleClient::token_request(const std::string& form) const {
  auto reply =
      http_send({"POST",
                 config_.token_url,
                 {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"},
                 form});
  if (!reply) return std::unexpected(GoogleError{GoogleError::Kind::Network, reply.error()});
  // A body that is not JSON, such as an HTML error page, becomes a discarded value that
  // is_object() rejects, so it ends as an error with its status.
  const json body = json::parse(reply->body, nullptr, false);
  if (reply->status != 200 || !body.is_object() || !body.contains("access_token") ||
      !body["access_token"].is_string()) {
    const std::string error =
        body.is_object() && body.contains("error") && body["error"].is_string()
            ? body["error"].get<std::string>()
            : "";
    // invalid_grant: the grant was revoked or expired; only a new consent helps.
    const auto kind =
        error == "invalid_grant" ? GoogleError::Kind::Revoked : GoogleError::Kind::Other;
    // Only the status and the provider's short error code go into the detail. The form, which
    // holds the client secret and a code or refresh token, stays out of it.
    return std::unexpected(
        GoogleError{kind, "token endpoint " + std::to_string(reply->status) + " " + error});
  }
  TokenGrant grant;
  grant.access_token = body["access_token"];
  // Stays nullopt when the reply has none, which is common on a refresh. The caller must then keep
  // the refresh token it already has.
  if (body.contains("refresh_token") && body["refresh_token"].is_string())
    grant.refresh_token = body["refresh_token"].get<std::string>();
  // The lifetime is in seconds from now. A reply without an integer value counts as one hour: 3600
  // becomes now plus 3,600,000 ms on the local clock.
  const std::int64_t expires_in =
      body.contains("expires_in") && body["expires_in"].is_number_integer()
          ? body["expires_in"].get<std::int64_t>()
          : 3600;
  grant.expires_at_ms = now_ms() + expires_in * 1000;
  if (body.contains("scope") && body["scope"].is_string()) grant.scope = body["scope"];
  return grant;
}

// The provider refuses the code unless redirect_uri equals the one sent in authorization_url and
// verifier is the one its challenge was made from.
GoogleResult<TokenGrant> GoogleClient::exchange_code(const std::string& code,
                                                     const std::string& verifier,
                                                     const std::string& redirect_uri) const {
  return token_request(form_encode({{"grant_type", "authorization_code"},
                                    {"code", code},
                                    {"code_verifier", verifier},
                                    {"redirect_uri", redirect_uri},
                                    {"client_id", config_.client_id},
                                    {"client_secret", config_.client_secret}}));
}

GoogleResult<TokenGrant> GoogleClient::refresh(const std::string& refresh_token) const {
  return token_request(form_encode({{"grant_type", "refresh_token"},
                                    {"refresh_token", refresh_token},
                                    {"client_id", config_.client_id},
                                    {"client_secret", config_.client_secret}}));
}

GoogleResult<void> GoogleClient::revoke(const std::string& token) const {
  auto reply = http_send({"POST",
                          config_.revoke_url,
                          {"Content-Type: application/x-www-form-urlencoded"},
                          form_encode({{"token", token}})});
  if (!reply) return std::unexpected(GoogleError{GoogleError::Kind::Network, reply.error()});
  // 400 invalid_token: already revoked or expired, which is what we wanted.
  if (reply->status != 200 && reply->status != 400)
    return std::unexpected(
        GoogleError{GoogleError::Kind::Other, "revoke " + std::to_string(reply->status)});
  return {};
}

// The path is appended as it stands, so a calendar id inside it has to be encoded by the caller,
// just like the query.
GoogleResult<json> GoogleClient::get(const std::string& access_token, const std::string& path,
                                     const std::string& query) const {
  auto reply = http_send({"GET",
                          config_.api_url + path + (query.empty() ? "" : "?" + query),
                          {"Authorization: Bearer " + access_token, "Accept: application/json"},
                          ""});
  if (!reply) return std::unexpected(GoogleError{GoogleError::Kind::Network, reply.error()});
  // The API answers 410 when a sync token is no longer valid, and only a full sync without it
  // helps. This check and the next come before the parse, so the kind survives an empty or
  // non-JSON body.
  if (reply->status == 410)
    return std::unexpected(GoogleError{GoogleError::Kind::SyncTokenGone, "410"});
  // Here Revoked says only that this access token was refused, perhaps because it expired. From
  // token_request the same kind means the grant itself is gone.
  if (reply->status == 401) return std::unexpected(GoogleError{GoogleError::Kind::Revoked, "401"});
  json body = json::parse(reply->body, nullptr, false);
  if (reply->status != 200 || !body.is_object())
    return std::unexpected(
        GoogleError{GoogleError::Kind::Other, "calendar api " + std::to_string(reply->status)});
  return body;
}

}  // namespace orvane::service

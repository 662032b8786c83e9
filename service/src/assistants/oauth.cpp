/*
 * Carries a client from registration to tokens through an OAuth code flow with PKCE. The
 * authorisation query is checked and stored as a request row, the person's decision turns that row
 * into an agent connection plus a code, and the token exchange trades the code for an access and
 * refresh pair, then a refresh token for the next pair. The steps share only database rows, and
 * what a client repeats later is compared with what was stored earlier. Codes and tokens are
 * stored as hashes, so their plain values cannot be read back.
 */
#include "assistants/oauth.h"

#include <sodium.h>

#include <algorithm>

#include "assistants/sql.h"
#include "calendar/http_client.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace orvane::service {

namespace {

constexpr std::int64_t kRequestMs = 10 * 60 * 1000;
constexpr std::int64_t kCodeMs = 5 * 60 * 1000;
// The LL matters: 30 days are 2,592,000,000 ms, more than a 32-bit int holds.
constexpr std::int64_t kRefreshMs = 30LL * 24 * 3600 * 1000;
constexpr const char* kAccessPrefix = "orv_at_";
constexpr const char* kRefreshPrefix = "orv_rt_";
constexpr const char* kConsentGone = "Solicitação de conexão indisponível ou expirada.";

std::unexpected<OAuthError> oauth_fail(std::string error, std::string description,
                                       int status = 400) {
  return std::unexpected(OAuthError{status, std::move(error), std::move(description)});
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding in one pass: "a+b%41" becomes "a bA", since 4 * 16 + 1 = 65. A "%" without
// two hex digits after it stays as it is, so malformed input is kept and never fails.
std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() + 0 && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The PKCE transform: BASE64URL(SHA-256(verifier)) without padding.
std::string s256(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                     verifier.size());
  // The length macro counts the closing NUL: 32 digest bytes give 43 characters, so the buffer is
  // 44 bytes. The NUL is what lets the return build a string from the bare array.
  char out[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES,
                                     sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, digest, sizeof digest,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

// The length and alphabet are checked before hashing, so a missing verifier, read as "", fails
// here.
bool valid_verifier(const std::string& v) {
  if (v.size() < 43 || v.size() > 128) return false;
  return std::all_of(v.begin(), v.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
           c == '~';
  });
}

// Runs of spaces yield no empty words, so the number of words can be relied on; finish_consent
// uses it to tell read from write.
std::vector<std::string> split_scope(const std::string& scope) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < scope.size()) {
    const auto space = scope.find(' ', at);
    const std::string word = scope.substr(at, space == std::string::npos ? space : space - at);
    if (!word.empty()) out.push_back(word);
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return out;
}

// What the connection may ask for; unknown scopes of other servers are left out, and
// nothing asked means both.
std::string granted_scope(const std::string& requested) {
  const auto words = split_scope(requested);
  // The result is either read alone or read and write, in that order. A request that names only
  // foreign scopes is not empty, so it gets read alone.
  const bool write = words.empty() || std::count(words.begin(), words.end(), kScopeWrite) > 0;
  return write ? std::string(kScopeRead) + " " + kScopeWrite : kScopeRead;
}

// Returns the part between "://" and the first "/", "?" or "#", with any port or user part still
// in it. Without "://" the result is empty, which acceptable_redirect_uri refuses.
std::string host_of(const std::string& uri) {
  const auto scheme = uri.find("://");
  if (scheme == std::string::npos) return "";
  const std::string rest = uri.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

struct ClientRow {
  std::string name;
  std::vector<std::string> redirect_uris;
};

std::optional<ClientRow> load_client(Database& db, const std::string& client_id) {
  auto st = db.prepare(assistants_sql::kClient);
  st.bind(1, client_id);
  if (!st.step()) return std::nullopt;
  ClientRow c{st.text(0), {}};
  // Parsing without exceptions: damaged text gives a value that is not an array, so the client has
  // no redirect addresses and check_authorization refuses each one it asks for.
  const auto uris = nlohmann::json::parse(st.text(1), nullptr, false);
  if (uris.is_array())
    for (const auto& u : uris)
      if (u.is_string()) c.redirect_uris.push_back(u.get<std::string>());
  return c;
}

// Ends a grant: the connection is revoked and every token it holds stops.
void end_grant(Database& db, const std::string& agent_id) {
  // The agent row stays, marked as revoked, while the token rows are deleted. A code of this grant
  // may remain, which is why exchange_code also asks for an active agent.
  db.run(assistants_sql::kRevokeAgent, now_iso(), agent_id);
  db.run(assistants_sql::kDropTokens, agent_id);
}

// Requests, codes and tokens past their time only take room: each new grant or token
// clears them. One presented after that is refused as unknown, as it was as expired.
void drop_expired(Database& db) {
  // One clock reading serves the three deletes. They use "<" where the checks use "<=", so a row
  // at its exact expiry may still exist but is already refused.
  const std::int64_t now = now_ms();
  db.run(assistants_sql::kDropExpiredRequests, now);
  db.run(assistants_sql::kDropExpiredCodes, now);
  db.run(assistants_sql::kDropExpiredTokens, now);
}

// Issues a fresh pair and stores only the hashes; the returned JSON is the one place the plain
// tokens appear. The refresh lifetime starts anew with each pair, so a connection that keeps
// refreshing does not run out after 30 days.
nlohmann::json issue_tokens(Database& db, const std::string& agent_id, const std::string& client_id,
                            const std::string& scope) {
  drop_expired(db);
  const std::string access = kAccessPrefix + random_hex(32);
  const std::string refresh = kRefreshPrefix + random_hex(32);
  const std::int64_t now = now_ms();
  // The lifetime is in seconds and the column in milliseconds: 3600 * 1000 = 3,600,000 ms.
  db.run(assistants_sql::kInsertToken, sha256_hex(access), "access", agent_id, client_id, scope,
         now + kAccessTokenSeconds * 1000LL);
  db.run(assistants_sql::kInsertToken, sha256_hex(refresh), "refresh", agent_id, client_id, scope,
         now + kRefreshMs);
  return {{"access_token", access},
          {"token_type", "Bearer"},
          {"expires_in", kAccessTokenSeconds},
          {"refresh_token", refresh},
          {"scope", scope}};
}

// Missing, non-string and empty values all read as "", so callers must treat "" as absent. The
// contains check has to come before the index, because a const JSON object must not be indexed by
// a missing key.
std::string field(const nlohmann::json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return "";
  return body[key].get<std::string>();
}

// Checks the code, its client, redirect address and verifier against the stored row before
// spending it. The different failures share the error invalid_grant and differ only in the
// description.
OAuthResult<nlohmann::json> exchange_code(Database& db, const nlohmann::json& body) {
  const std::string code = field(body, "code");
  auto st = db.prepare(assistants_sql::kCode);
  st.bind(1, sha256_hex(code));
  if (code.empty() || !st.step()) return oauth_fail("invalid_grant", "Unknown code.");
  const std::string agent_id = st.text(0), client_id = st.text(1), redirect = st.text(2),
                    challenge = st.text(3), scope = st.text(4);
  const std::int64_t expires = st.integer(5);
  const bool used = st.integer(6) != 0;
  // The columns are copied into locals first; the reset then ends the read before the writes
  // below.
  st.reset();
  // Tested ahead of expiry and client, so a repeated code ends the grant even when it comes late,
  // as long as its row remains.
  if (used) {
    // A code presented twice may have been stolen: what it granted ends too.
    end_grant(db, agent_id);
    return oauth_fail("invalid_grant", "The code was already used.");
  }
  if (expires <= now_ms()) return oauth_fail("invalid_grant", "The code has expired.");
  if (field(body, "client_id") != client_id)
    return oauth_fail("invalid_grant", "The code was issued to another client.");
  if (field(body, "redirect_uri") != redirect)
    return oauth_fail("invalid_grant", "redirect_uri does not match the authorization request.");
  const std::string verifier = field(body, "code_verifier");
  // The stored challenge is the hash the client sent at the start; only the holder of the verifier
  // can reproduce it now.
  if (!valid_verifier(verifier) || !constant_time_equal(s256(verifier), challenge))
    return oauth_fail("invalid_grant", "PKCE verification failed.");
  if (!active_agent(db, agent_id)) return oauth_fail("invalid_grant", "The grant was revoked.");
  // Spent only after the checks pass: a wrong verifier or redirect_uri leaves the code usable
  // until it expires.
  db.run(assistants_sql::kUseCode, sha256_hex(code));
  return issue_tokens(db, agent_id, client_id, scope);
}

// Swaps an unused refresh token for a new pair with the same agent, client and scope. The access
// token issued before is not touched and lives out its own hour.
OAuthResult<nlohmann::json> refresh(Database& db, const nlohmann::json& body) {
  const std::string token = field(body, "refresh_token");
  auto st = db.prepare(assistants_sql::kToken);
  st.bind_all(sha256_hex(token), "refresh");
  if (token.empty() || !st.step()) return oauth_fail("invalid_grant", "Unknown refresh token.");
  const std::string agent_id = st.text(0), client_id = st.text(1), scope = st.text(2);
  const std::int64_t expires = st.integer(3);
  const bool used = st.integer(4) != 0;
  st.reset();
  // Compared before the reuse test, so a request naming another client is refused without ending
  // the grant.
  if (field(body, "client_id") != client_id)
    return oauth_fail("invalid_grant", "The token was issued to another client.");
  if (used) {
    // Rotation makes every refresh token single-use: a second use means two holders.
    end_grant(db, agent_id);
    return oauth_fail("invalid_grant", "The refresh token was already used; the grant is revoked.");
  }
  if (expires <= now_ms()) return oauth_fail("invalid_grant", "The refresh token has expired.");
  if (!active_agent(db, agent_id)) return oauth_fail("invalid_grant", "The grant was revoked.");
  // The row is marked, not deleted: it must stay to be recognised if the token comes back.
  db.run(assistants_sql::kUseToken, sha256_hex(token));
  return issue_tokens(db, agent_id, client_id, scope);
}

}  // namespace

// Splits on "&" and "=" before decoding, so an encoded "%26" inside a value does not cut it. Empty
// pairs are skipped, and a name without "=" gets an empty value.
Params parse_query(std::string_view query) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  Params out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    // emplace leaves an existing key alone, so "a=1&a=2" keeps "1".
    out.emplace(form_decode(pair.substr(0, eq)),
                eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1)));
  }
  return out;
}

bool acceptable_redirect_uri(const std::string& uri) {
  if (uri.find('#') != std::string::npos || uri.size() > 2000) return false;
  const std::string host = host_of(uri);
  // A user part would mislead the loopback test below: in "localhost:x@other" the text before the
  // colon is "localhost", yet the host is "other".
  if (host.empty() || host.find('@') != std::string::npos) return false;
  if (uri.rfind("https://", 0) == 0) return true;
  if (uri.rfind("http://", 0) != 0) return false;
  // Drops the port. An IPv6 host is cut after its bracket, since "[::1]:8080" cut at the first
  // colon would leave "[". A missing "]" makes find return npos, npos + 1 wraps to 0, and the
  // empty name is refused.
  const std::string name =
      host.front() == '[' ? host.substr(0, host.find(']') + 1) : host.substr(0, host.find(':'));
  return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

OAuthResult<nlohmann::json> register_client(Database& db, const nlohmann::json& body) {
  if (!body.is_object()) return oauth_fail("invalid_client_metadata", "Expected a JSON object.");
  // A missing key becomes JSON null and fails the array test. The object check above must stay
  // first, because value() throws on other types.
  const auto uris = body.value("redirect_uris", nlohmann::json());
  if (!uris.is_array() || uris.empty() || uris.size() > 10)
    return oauth_fail("invalid_redirect_uri", "redirect_uris must list 1 to 10 addresses.");
  for (const auto& u : uris)
    if (!u.is_string() || !acceptable_redirect_uri(u.get<std::string>()))
      return oauth_fail("invalid_redirect_uri",
                        "Redirect URIs must use https or a loopback address over http.");
  const auto name_value = body.value("client_name", nlohmann::json());
  std::string name = name_value.is_string() ? trim(name_value.get<std::string>()) : "";
  if (name.empty()) name = "Assistente";
  name = truncate_code_points(name, 100);
  const std::string client_id = "orv_client_" + random_hex(16);
  const std::string issued = now_iso();
  // The addresses are stored as JSON text, which load_client parses back.
  db.run(assistants_sql::kInsertClient, client_id, name, uris.dump(), issued);
  // Public clients only: their proof is PKCE, never a stored secret.
  return nlohmann::json{{"client_id", client_id},
                        {"client_id_issued_at", now_ms() / 1000},
                        {"client_name", name},
                        {"redirect_uris", uris},
                        {"grant_types", {"authorization_code", "refresh_token"}},
                        {"response_types", {"code"}},
                        {"token_endpoint_auth_method", "none"},
                        {"scope", std::string(kScopeRead) + " " + kScopeWrite}};
}

// Checks the client first, then its redirect address, and only then the rest. The order decides
// where an error may go: the first two failures carry no redirect address, the later ones do.
std::expected<AuthorizationRequest, AuthorizationProblem> check_authorization(Database& db,
                                                                              const Params& p) {
  auto get = [&](const char* k) {
    auto it = p.find(k);
    return it == p.end() ? std::string() : it->second;
  };
  const std::string client_id = get("client_id"), redirect = get("redirect_uri");
  const auto client = load_client(db, client_id);
  if (!client)
    return std::unexpected(
        AuthorizationProblem{{400, "invalid_client", "Unknown client_id."}, std::nullopt, ""});
  const auto& uris = client->redirect_uris;
  // An exact string comparison with the registered list, so another port, path or trailing slash
  // does not match.
  if (std::find(uris.begin(), uris.end(), redirect) == uris.end())
    return std::unexpected(AuthorizationProblem{
        {400, "invalid_request", "redirect_uri is not registered."}, std::nullopt, ""});
  const std::string state = get("state");
  auto back = [&](std::string error, std::string text) {
    return std::unexpected(
        AuthorizationProblem{{400, std::move(error), std::move(text)}, redirect, state});
  };
  if (get("response_type") != "code")
    return back("unsupported_response_type", "Only response_type=code is supported.");
  const std::string challenge = get("code_challenge");
  // 43 characters is the length s256 produces; any other challenge could never match at the
  // exchange.
  if (challenge.size() != 43 || get("code_challenge_method") != "S256")
    return back("invalid_request", "PKCE with code_challenge_method=S256 is required.");
  // These are positional strings in the order of the struct's fields, so the compiler will not
  // notice two swapped ones.
  return AuthorizationRequest{client_id, client->name, redirect,
                              challenge, state,        granted_scope(get("scope"))};
}

// Appends the parameters in name order, as the map holds them, and joins with "&" when the address
// already has a query. An empty state is left out, since the client sent none; other empty values
// are kept.
std::string redirect_with(const std::string& uri, const Params& params) {
  std::string out = uri;
  char sep = uri.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [k, v] : params) {
    if (v.empty() && k == "state") continue;
    out += sep + url_encode(k) + "=" + url_encode(v);
    sep = '&';
  }
  return out;
}

Result<nlohmann::json> prepare_consent(Database& db, const std::string& account_id,
                                       const std::string& authorization) {
  // The query comes back through the browser, so it is checked again in full, and the row stores
  // the checked values. finish_consent then reads only that row.
  auto request = check_authorization(db, parse_query(authorization));
  if (!request) return fail(400, kConsentGone);
  const std::string id = random_hex(16);
  drop_expired(db);
  db.run(assistants_sql::kInsertRequest, id, account_id, request->client_id, request->redirect_uri,
         request->code_challenge, request->state, request->scope, now_ms() + kRequestMs);
  return nlohmann::json{{"request_id", id},
                        {"client_name", request->client_name},
                        {"scopes", split_scope(request->scope)},
                        {"callback_host", host_of(request->redirect_uri)}};
}

Result<std::string> finish_consent(Database& db, const std::string& account_id,
                                   const nlohmann::json& body, const std::string& issuer) {
  const std::string id = field(body, "request_id");
  // Checked before the request is taken, so a malformed body does not use it up.
  if (!body.is_object() || !body.contains("allow") || !body["allow"].is_boolean())
    return fail(400, "Informe request_id e allow.");
  // Taken once: the same request never yields two codes.
  auto st = db.prepare(assistants_sql::kTakeRequest);
  // The account must be the one that prepared the request. An unknown, foreign, used or expired id
  // gives the same 404.
  st.bind_all(id, account_id, now_ms());
  if (!st.step()) return fail(404, kConsentGone);
  const std::string client_id = st.text(0), redirect = st.text(1), challenge = st.text(2),
                    state = st.text(3), scope = st.text(4);
  st.step();  // runs the UPDATE to its end
  st.reset();
  // A refusal has consumed the request too: changing one's mind means starting again from the
  // client.
  if (!body["allow"].get<bool>())
    return redirect_with(redirect, {{"error", "access_denied"}, {"state", state}, {"iss", issuer}});
  const auto client = load_client(db, client_id);
  if (!client) return fail(404, kConsentGone);
  Permissions p;
  // granted_scope yields one word for read and two for read and write, so a size above 1 means
  // write was granted.
  p.gtd_write = split_scope(scope).size() > 1;
  p.export_data = true;  // reading everything at once is still reading
  // The connection comes before the code because the code row stores its agent id. It therefore
  // exists from the moment of consent, even if the code is never exchanged.
  const Agent agent = create_connection(db, account_id, client->name, client_id, p);
  const std::string code = random_hex(32);
  db.run(assistants_sql::kInsertCode, sha256_hex(code), agent.id, client_id, redirect, challenge,
         scope, now_ms() + kCodeMs);
  return redirect_with(redirect, {{"code", code}, {"state", state}, {"iss", issuer}});
}

OAuthResult<nlohmann::json> exchange_token(Database& db, const nlohmann::json& body) {
  const std::string grant = field(body, "grant_type");
  if (grant == "authorization_code") return exchange_code(db, body);
  if (grant == "refresh_token") return refresh(db, body);
  return oauth_fail("unsupported_grant_type", "Use authorization_code or refresh_token.");
}

// Looks at the prefix alone, without the database; whether the token is valid is decided by
// agent_by_access_token.
bool is_access_token(const std::string& token) {
  return token.rfind(kAccessPrefix, 0) == 0;
}

std::optional<Agent> agent_by_access_token(Database& db, const std::string& token) {
  auto st = db.prepare(assistants_sql::kToken);
  st.bind_all(sha256_hex(token), "access");
  // The lookup asks for the kind "access", so a refresh token presented as a bearer finds no row.
  // Column 3 is the expiry.
  if (!st.step() || st.integer(3) <= now_ms()) return std::nullopt;
  const std::string agent_id = st.text(0);
  st.reset();
  return active_agent(db, agent_id);
}

}  // namespace orvane::service

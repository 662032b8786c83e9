// Sign-in by e-mail code: challenges, login, logout.
#include <algorithm>

#include "routes/routes.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace orvane::service {

namespace {

constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
constexpr std::int64_t kRateWindowMs = 10 * 60 * 1000;
// Both maximums count unused challenges within the rate window: with 5 on record for an e-mail,
// the sixth request is refused.
constexpr int kMaxChallengesPerEmail = 5;
constexpr int kMaxChallengesPerClient = 30;
// After this many wrong codes the challenge is dead, even for the right code.
constexpr int kMaxCodeAttempts = 5;
constexpr const char* kDefaultTimeZone = "America/Sao_Paulo";
constexpr const char* kInvalidCode =
    "Código incorreto ou expirado. Solicite outro código se necessário.";

// Checks the shape only, not that the mailbox exists: exactly one @ with something before it, and
// a domain with a dot that neither starts nor ends it and has no two dots in a row.
bool plausible_email(const std::string& email) {
  if (email.empty() || email.size() > 254) return false;
  auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
    return false;
  const std::string domain = email.substr(at + 1);
  auto dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  // The unsigned type matters: as a signed char, a UTF-8 byte from 0x80 up would be negative and
  // caught by the comparison with the space, which is meant for blanks and control characters.
  for (unsigned char c : email)
    if (c <= ' ' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '(' ||
        c == ')' || c == '\\' || c == '[' || c == ']' || c == ':')
      return false;
  return domain.find("..") == std::string::npos;
}

// Used for setting and for clearing, so that name and path agree; a browser would otherwise keep
// the old cookie beside the new one. A max_age of 0 makes it drop the cookie at once.
std::string session_cookie(const std::string& value, int max_age, bool secure) {
  std::string c = std::string(kSessionCookie) + "=" + value +
                  "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" + std::to_string(max_age);
  if (secure) c += "; Secure";
  return c;
}

// The part before the @, cut to the same 100 code points that the profile edit allows.
std::string default_name(const std::string& email) {
  std::string local = email.substr(0, email.find('@'));
  return truncate_code_points(local.empty() ? email : local, 100);
}

// The statement must have exactly two placeholders, the key first and the time in milliseconds
// second.
int count_since(Database& db, const char* sql, const std::string& key, std::int64_t since) {
  auto st = db.prepare(sql);
  st.bind_all(key, since);
  return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

Result<json> config(Context& ctx) {
  return json{{"mode", ctx.config.auth == AuthMode::Local ? "local" : "email"}};
}

// The steps run from cheap to lasting: check the input, apply the limits, then store a challenge.
// A refused request writes nothing and so does not lengthen the wait.
Result<json> create_challenge(Context& ctx) {
  const json& b = ctx.body;
  if (!b.contains("email") || !b["email"].is_string())
    return fail(400, "Informe um e-mail válido.");
  // Lower case and trimming give one spelling per address, which both the limit above the insert
  // and the account lookup at login compare exactly.
  const std::string email = lower_ascii(trim(b["email"].get<std::string>()));
  if (!plausible_email(email)) return fail(400, "Informe um e-mail válido.");
  std::string locale = "en";
  // Any other locale falls back to English without an error.
  if (b.contains("locale") && b["locale"].is_string() && b["locale"] == "pt-BR") locale = "pt-BR";

  const std::int64_t now = now_ms();
  const std::string remote = ctx.req.remote_addr;
  // Only codes never used count: signing in successfully again and again is fine.
  if (count_since(ctx.db,
                  "SELECT count(*) FROM challenges WHERE email = ? AND created_ms > ? AND "
                  "used_ms IS NULL",
                  email, now - kRateWindowMs) >= kMaxChallengesPerEmail ||
      count_since(ctx.db,
                  "SELECT count(*) FROM challenges WHERE remote = ? AND created_ms > ? AND "
                  "used_ms IS NULL",
                  remote, now - kRateWindowMs) >= kMaxChallengesPerClient)
    return fail(429, "Aguarde alguns minutos antes de solicitar outro código.");

  if (ctx.config.auth == AuthMode::Email)
    // FIXME: no mail transport yet; the page explains the failure and offers a retry.
    return fail(503, "Não foi possível enviar o e-mail. Aguarde um minuto e tente novamente.");

  const std::string id = new_id();
  const std::string code = new_six_digit_code();
  // The 24 hours have to stay longer than the rate window, or the clean-up would remove rows that
  // the limits still need to count.
  ctx.db.run("DELETE FROM challenges WHERE created_ms < ?", now - 24 * 3600 * 1000LL);
  // The table gets a hash of id and code together, not the code, so equal codes in two challenges
  // are stored differently. login must join the two in the same way.
  ctx.db.run(
      "INSERT INTO challenges (id, email, locale, code_hash, created_ms, expires_ms, remote) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      id, email, locale, sha256_hex(id + ":" + code), now, now + kCodeLifetimeMs, remote);
  json out = {{"id", id}, {"email", email}, {"expires_at", iso_timestamp(now + kCodeLifetimeMs)}};
  // Only local mode puts the code itself in the response.
  if (ctx.config.auth == AuthMode::Local) out["local_code"] = code;
  return out;
}

// Checking the code, using it up, creating the account and opening the session share one
// transaction. An unknown, expired, used, exhausted or mistyped code gets the same message, so the
// reply does not tell which it was.
Result<json> login(Context& ctx) {
  const json& b = ctx.body;
  if (!b.contains("id") || !b["id"].is_string() || !b.contains("code") || !b["code"].is_string())
    return fail(400, "Informe o código de seis dígitos.");
  const std::string id = b["id"];
  const std::string code = b["code"];
  if (code.size() != 6 || !std::all_of(code.begin(), code.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return fail(400, "Informe o código de seis dígitos.");

  Transaction tx(ctx.db);
  auto st = ctx.db.prepare(
      "SELECT email, locale, code_hash, expires_ms, used_ms, failed_attempts FROM challenges "
      "WHERE id = ?");
  st.bind_all(id);
  if (!st.step()) return fail(401, kInvalidCode);
  const std::string email = st.text(0), locale = st.text(1), hash = st.text(2);
  const std::int64_t now = now_ms();
  // The columns are expires_ms, used_ms and failed_attempts. A code is already expired at the very
  // millisecond of its expiry.
  if (st.integer(3) <= now || !st.is_null(4) || st.integer(5) >= kMaxCodeAttempts)
    return fail(401, kInvalidCode);
  if (!constant_time_equal(hash, sha256_hex(id + ":" + code))) {
    ctx.db.run("UPDATE challenges SET failed_attempts = failed_attempts + 1 WHERE id = ?", id);
    // The failed attempt has to be committed before this early return, or the count would not last
    // and the maximum would never be reached.
    tx.commit();
    return fail(401, kInvalidCode);
  }
  // Makes the code good for one login and also takes the challenge out of the rate limits, which
  // look at unused ones only.
  ctx.db.run("UPDATE challenges SET used_ms = ? WHERE id = ?", now, id);

  std::string account_id;
  {
    // The inner block ends this statement before the writes that follow.
    auto found = ctx.db.prepare("SELECT id FROM accounts WHERE email = ?");
    found.bind_all(email);
    if (found.step()) account_id = found.text(0);
  }
  // A first login creates the account, with the language chosen when the code was requested.
  if (account_id.empty()) {
    account_id = new_id();
    const std::string at = now_iso();
    ctx.db.run(
        "INSERT INTO accounts (id, email, name, locale, timezone, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        account_id, email, default_name(email), locale, kDefaultTimeZone, at, at);
  }
  const std::string token = new_session_token();
  const std::int64_t max_age_s = static_cast<std::int64_t>(kSessionDays) * 24 * 3600;
  ctx.db.run("DELETE FROM sessions WHERE expires_ms < ?", now);
  // Only the hash of the token is stored; the token itself exists in the cookie alone. The
  // cookie's age is in seconds and the row's expiry in milliseconds, hence the factor.
  ctx.db.run("INSERT INTO sessions (token_hash, account_id, created_ms, expires_ms) VALUES (?, ?, ?, ?)",
             sha256_hex(token), account_id, now, now + max_age_s * 1000);
  // Commits before the cookie is set, so the browser is not given a token whose session was not
  // saved.
  tx.commit();

  ctx.res.set_header("Set-Cookie",
                     session_cookie(token, static_cast<int>(max_age_s), ctx.secure()));
  return json{{"account", load_account(ctx.db, account_id)->to_json()}};
}

// Succeeds with or without a session: a missing or unknown token deletes no row, and the cookie is
// cleared either way.
Result<json> logout(Context& ctx) {
  const std::string header = ctx.req.get_header_value("Cookie");
  // Parse the cookie the same way the session check does.
  std::string token;
  // Cuts the header at each semicolon and trims the parts. If the cookie's name occurs twice, the
  // last one wins.
  for (std::size_t pos = 0; pos < header.size();) {
    std::size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = trim(header.substr(pos, end - pos));
    const std::string prefix = std::string(kSessionCookie) + "=";
    if (part.rfind(prefix, 0) == 0) token = part.substr(prefix.size());
    pos = end + 1;
  }
  if (!token.empty()) ctx.db.run("DELETE FROM sessions WHERE token_hash = ?", sha256_hex(token));
  ctx.res.set_header("Set-Cookie", session_cookie("", 0, ctx.secure()));
  return json::object();
}

}  // namespace

void register_auth_routes(App& app) {
  app.route("GET", "/api/auth/config", Scope::Public, config);
  app.route("POST", "/api/auth/challenges", Scope::Public, create_challenge);
  app.route("POST", "/api/auth/login", Scope::Public, login);
  app.route("POST", "/api/auth/logout", Scope::Public, logout);
}

}  // namespace orvane::service

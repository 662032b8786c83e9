/*
 * Issues one-time sign-in codes, exchanges them for sessions and resolves session tokens to
 * accounts. create_challenge stores a row with a keyed hash and hands the plain code back for
 * delivery; login finds that row by id, checks it, marks it used and opens a session, creating the
 * account at the first sign-in. The challenge row carries the state between the two calls: expiry,
 * use and failed attempts decide whether its code still works, and unused rows also feed the rate
 * limits.
 */
#include "auth/sign_in.h"

#include <algorithm>

#include "auth/sql.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace orvane::service {

namespace {

constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
constexpr std::int64_t kRateWindowMs = 10 * 60 * 1000;
constexpr int kMaxChallengesPerEmail = 5;
constexpr int kMaxChallengesPerClient = 30;
constexpr int kMaxCodeAttempts = 5;
constexpr const char* kDefaultTimeZone = "America/Sao_Paulo";
constexpr const char* kInvalidCode =
    "Código incorreto ou expirado. Solicite outro código se necessário.";

// A plausibility check, not a full grammar: exactly one @ with text before it, and a domain with
// an inner dot, so the domain "b.c" passes while "b", ".c" and "b." do not. The length is in
// bytes.
bool plausible_email(const std::string& email) {
  if (email.empty() || email.size() > 254) return false;
  auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
    return false;
  const std::string domain = email.substr(at + 1);
  auto dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  // Read as unsigned so that the bytes of non-ASCII characters compare above the space and pass;
  // as negative chars they would be refused along with the control characters.
  for (unsigned char c : email)
    if (c <= ' ' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '(' ||
        c == ')' || c == '\\' || c == '[' || c == ']' || c == ':')
      return false;
  return domain.find("..") == std::string::npos;
}

std::string default_name(const std::string& email) {
  std::string local = email.substr(0, email.find('@'));
  return truncate_code_points(local.empty() ? email : local, 100);
}

int count_since(Database& db, const char* sql, const std::string& key, std::int64_t since) {
  auto st = db.prepare(sql);
  st.bind_all(key, since);
  return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

// Keyed: six digits are too few for a plain hash to hide them.
std::string code_hash(const CodeKey& key, const std::string& id, const std::string& code) {
  // The id is part of the message, so the same code under two challenges gives two different
  // hashes.
  return hmac_sha256_hex(key.secret, id + ":" + code);
}

}  // namespace

Result<Challenge> create_challenge(Database& db, const CodeKey& key, const ChallengeRequest& r) {
  if (!r.email) return fail(400, "Informe um e-mail válido.");
  const std::string email = lower_ascii(trim(*r.email));
  if (!plausible_email(email)) return fail(400, "Informe um e-mail válido.");
  const std::string locale = r.locale == "pt-BR" ? "pt-BR" : "en";

  const std::int64_t now = now_ms();
  // Only codes never used count: signing in successfully again and again is fine.
  if (count_since(db, auth_sql::kOpenChallengesForEmail, email, now - kRateWindowMs) >=
          kMaxChallengesPerEmail ||
      count_since(db, auth_sql::kOpenChallengesForClient, r.remote, now - kRateWindowMs) >=
          kMaxChallengesPerClient)
    return fail(429, "Aguarde alguns minutos antes de solicitar outro código.");

  const std::string id = new_id();
  const std::string code = new_six_digit_code();
  // A day is far longer than the ten-minute window, so no row that the limits still count is
  // deleted.
  db.run(auth_sql::kForgetOldChallenges, now - 24 * 3600 * 1000LL);
  db.run(auth_sql::kInsertChallenge, id, email, locale, code_hash(key, id, code), now,
         now + kCodeLifetimeMs, r.remote);
  return Challenge{id, email, locale, iso_timestamp(now + kCodeLifetimeMs), code};
}

void withdraw_challenge(Database& db, const std::string& id) {
  // With the count already at the limit, login refuses the row before it compares hashes.
  db.run(auth_sql::kWithdrawChallenge, kMaxCodeAttempts, id);
}

Result<SignedIn> login(Database& db, const CodeKey& key, const std::optional<std::string>& id_in,
                       const std::optional<std::string>& code_in) {
  if (!id_in || !code_in) return fail(400, "Informe o código de seis dígitos.");
  const std::string& id = *id_in;
  const std::string& code = *code_in;
  if (code.size() != 6 ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return fail(400, "Informe o código de seis dígitos.");

  Transaction tx(db);
  auto st = db.prepare(auth_sql::kChallenge);
  st.bind_all(id);
  if (!st.step()) return fail(401, kInvalidCode);
  const std::string email = st.text(0), locale = st.text(1), hash = st.text(2);
  const std::int64_t now = now_ms();
  // An expiry equal to now is already too late. After five wrong codes the sixth try ends here,
  // even with the right code.
  if (st.integer(3) <= now || !st.is_null(4) || st.integer(5) >= kMaxCodeAttempts)
    return fail(401, kInvalidCode);
  if (!constant_time_equal(hash, code_hash(key, id, code))) {
    db.run(auth_sql::kCountFailedAttempt, id);
    // Committed before leaving, since this return skips the commit at the end and the attempt must
    // count.
    tx.commit();
    return fail(401, kInvalidCode);
  }
  db.run(auth_sql::kUseChallenge, now, id);

  std::string account_id;
  {
    auto found = db.prepare(auth_sql::kAccountByEmail);
    found.bind_all(email);
    if (found.step()) account_id = found.text(0);
  }
  if (account_id.empty()) {
    account_id = new_id();
    const std::string at = now_iso();
    db.run(auth_sql::kInsertAccount, account_id, email, default_name(email), locale,
           kDefaultTimeZone, at, at);
  }
  const std::string token = new_session_token();
  // 30 days are 2,592,000 seconds; the stored expiry lies 2,592,000,000 ms ahead, too many for a
  // signed 32-bit integer.
  const std::int64_t max_age_s = static_cast<std::int64_t>(kSessionDays) * 24 * 3600;
  db.run(auth_sql::kForgetExpiredSessions, now);
  db.run(auth_sql::kInsertSession, sha256_hex(token), account_id, now, now + max_age_s * 1000);
  auto account = load_account(db, account_id);
  tx.commit();
  return SignedIn{*account, token, max_age_s};
}

void end_session(Database& db, const std::string& token) {
  if (!token.empty()) db.run(auth_sql::kDeleteSession, sha256_hex(token));
}

std::optional<Account> session_account(Database& db, const std::string& token) {
  auto st = db.prepare(auth_sql::kSessionAccount);
  // An expired row can stay in the table until a later login deletes it; the time bound keeps it
  // from matching.
  st.bind_all(sha256_hex(token), now_ms());
  if (!st.step()) return std::nullopt;
  return load_account(db, st.text(0));
}

}  // namespace orvane::service

#pragma once
// Sign-in by e-mail code: challenges with rate limits, codes kept only as keyed hashes,
// sessions kept only as hashes of their tokens.
#include <cstdint>
#include <optional>
#include <string>

#include "account/account.h"
#include "store/database.h"
#include "util/error.h"

namespace orvane::service {

inline constexpr int kSessionDays = 30;

// The secret codes are hashed with, kept in the data folder; never in the database, so
// a copy of the database alone does not give the codes away.
struct CodeKey {
  std::string secret;
};

struct ChallengeRequest {
  std::optional<std::string> email;  // as typed; nullopt when not a string
  std::optional<std::string> locale;
  std::string remote;  // the client's address, for the per-client limit
};

struct Challenge {
  std::string id, email, locale, expires_at;
  std::string code;  // to show or to mail; only its keyed hash is stored
};

enum class Delivery { ShowCode, Mail };

// Checks the address and the limits, then records the challenge. A code to be mailed is
// recorded first, so that the limits hold while the mail is on its way.
Result<Challenge> create_challenge(Database& db, const CodeKey& key, const ChallengeRequest& r);
// The mail did not go out: the code is forgotten and can never sign in, but the request
// still counts towards the limits (a failing mail server is not asked again and again).
void withdraw_challenge(Database& db, const std::string& id);

struct SignedIn {
  Account account;
  std::string token;
  std::int64_t max_age_s = 0;
};

Result<SignedIn> login(Database& db, const CodeKey& key, const std::optional<std::string>& id,
                       const std::optional<std::string>& code);
void end_session(Database& db, const std::string& token);
// The account of a live session token.
std::optional<Account> session_account(Database& db, const std::string& token);

}  // namespace orvane::service

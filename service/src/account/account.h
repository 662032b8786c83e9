#pragma once
// The signed-in person's account: reading it and editing the profile.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "util/error.h"

namespace orvane::service {

struct Account {
  std::string id, email, name, locale, timezone;
  nlohmann::json to_json() const;
};

std::optional<Account> load_account(Database& db, const std::string& id);
// The account with the fields of `body` (name, timezone, locale) changed, saved.
Result<Account> update_profile(Database& db, const Account& current, const nlohmann::json& body);

}  // namespace orvane::service

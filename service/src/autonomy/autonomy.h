#pragma once
// Autonomy rules: per account and operation, whether its agents may act on their own
// and the guidance they are given. An operation without a rule is not allowed.
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "util/error.h"

namespace orvane::service {

inline constexpr std::array<const char*, 10> kAutonomyOperations = {
    "capture.create", "item.create",     "item.update",    "item.complete",   "item.delegate",
    "item.schedule",  "relation.create", "review.prepare", "review.complete", "export.read"};

struct AutonomyRule {
  std::string operation;
  bool allowed = false;
  std::string note;
};

bool is_autonomy_operation(const std::string& operation);
// Every operation, in display order, with the stored rule or the default.
std::vector<AutonomyRule> autonomy_rules(Database& db, const std::string& account_id);
AutonomyRule autonomy_rule(Database& db, const std::string& account_id,
                           const std::string& operation);
Result<void> save_autonomy_rule(Database& db, const std::string& account_id,
                                const std::string& operation, const nlohmann::json& body);
// 403 naming the operation when the account's agents may not perform it on their own.
Result<void> require_autonomy(Database& db, const std::string& account_id,
                              const std::string& operation);

}  // namespace orvane::service

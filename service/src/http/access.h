#pragma once
// What an agent credential may do: its permissions, and the one table that says which
// permission each /api/ route needs and which autonomy operation a change is.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/credential.h"

namespace orvane::service {

enum class Need {
  GtdRead,
  GtdWrite,
  Export,
  Import,
  Autonomy,
  HumanAdmin,   // keys, sign-in and sessions
  HumanOnly,    // the account's own settings and consents
  HumanPlugin,  // connecting outside services
};

Need need_of(std::string_view method, std::string_view path);
// The refusal for an agent lacking `need`, or nullopt when the permissions cover it.
struct Refusal {
  int status;
  std::string message;
};
std::optional<Refusal> refuse(Need need, const Permissions& p);

// The autonomy operation a request performs, when it is one the rules govern.
std::optional<std::string> autonomy_operation(std::string_view method, std::string_view path,
                                              const nlohmann::json& body);

}  // namespace orvane::service

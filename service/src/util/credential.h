#pragma once
// An agent credential as the whole service sees it: what it may do and whose name
// history records for it.
#include <string>

namespace orvane::service {

struct Permissions {
  bool gtd_write = false;  // else read only
  bool export_data = false;
  bool import_data = false;
  bool autonomy = false;
};

// A credential that is not a person's session: an API key or an assistant's connection.
struct AgentCredential {
  std::string id;
  std::string name;       // the actor history records
  std::string auth_type;  // "api_key" or "oauth"
  Permissions permissions;
};

}  // namespace orvane::service

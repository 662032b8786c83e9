#pragma once
// Which facility commands the page in the window "main" may call.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::host::config {

struct FacilityCommand {
  std::string_view ns;       // e.g. "clipboard-manager"
  std::string_view command;  // e.g. "write_text"
};

struct PermissionRow {
  std::string_view ns;
  std::span<const std::string_view> commands;
};

// Facility command names have the form "plugin:<namespace>|<command>".
std::optional<FacilityCommand> parse_facility_command(std::string_view name);

std::span<const PermissionRow> permission_table();
bool is_granted(const FacilityCommand& command);

// The opener's scope: https, http, mailto and tel URLs only.
bool opener_url_allowed(std::string_view url);

// The scheme of an absolute URL, lower-cased; nullopt when the text has none.
std::optional<std::string> url_scheme(std::string_view url);

}  // namespace orvane::host::config

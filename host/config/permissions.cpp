/*
 * Decides which facility commands are granted and which URLs the opener may take. A command name
 * is first split into namespace and command, and the pair is then looked up in a compile-time
 * table. URLs go a separate way: the scheme is extracted and compared with a short list. Both
 * checks refuse by default, so a new command is granted only once it is added to its array here.
 * The tables are constant, so lookups need no locking.
 */
#include "config/permissions.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace orvane::host::config {

namespace {

using namespace std::string_view_literals;

// The sv suffix makes each array hold string_view, which the table's spans need; plain literals
// would deduce const char* and not convert. The spans refer to these arrays, so the arrays must
// keep static storage.
constexpr std::array clipboard{"write_text"sv};
constexpr std::array deep_link{"get_current"sv};
constexpr std::array opener{"open_url"sv};
constexpr std::array process{"restart"sv};
constexpr std::array updater{"check"sv, "download"sv, "download_and_install"sv, "install"sv};
constexpr std::array event{"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
constexpr std::array app{"bundle_type"sv,
                         "identifier"sv,
                         "name"sv,
                         "version"sv,
                         "supports_multiple_windows"sv,
                         "register_listener"sv,
                         "remove_listener"sv,
                         "shell_version"sv};
constexpr std::array window{"activity_name"sv,
                            "available_monitors"sv,
                            "current_monitor"sv,
                            "cursor_position"sv,
                            "get_all_windows"sv,
                            "inner_position"sv,
                            "inner_size"sv,
                            "is_always_on_top"sv,
                            "is_closable"sv,
                            "is_decorated"sv,
                            "is_enabled"sv,
                            "is_focused"sv,
                            "is_fullscreen"sv,
                            "is_maximizable"sv,
                            "is_maximized"sv,
                            "is_minimizable"sv,
                            "is_minimized"sv,
                            "is_resizable"sv,
                            "is_visible"sv,
                            "monitor_from_point"sv,
                            "outer_position"sv,
                            "outer_size"sv,
                            "primary_monitor"sv,
                            "scale_factor"sv,
                            "scene_identifier"sv,
                            "theme"sv,
                            "title"sv,
                            "internal_toggle_maximize"sv};
constexpr std::array webview{"get_all_webviews"sv, "webview_position"sv, "webview_size"sv,
                             "internal_toggle_devtools"sv};
constexpr std::array menu{"append"sv,
                          "create_default"sv,
                          "get"sv,
                          "insert"sv,
                          "is_checked"sv,
                          "is_enabled"sv,
                          "items"sv,
                          "new"sv,
                          "popup"sv,
                          "prepend"sv,
                          "remove"sv,
                          "remove_at"sv,
                          "set_accelerator"sv,
                          "set_as_app_menu"sv,
                          "set_as_help_menu_for_nsapp"sv,
                          "set_as_window_menu"sv,
                          "set_as_windows_menu_for_nsapp"sv,
                          "set_checked"sv,
                          "set_enabled"sv,
                          "set_icon"sv,
                          "set_text"sv,
                          "text"sv};
constexpr std::array tray{"get_by_id"sv,
                          "new"sv,
                          "remove_by_id"sv,
                          "set_icon"sv,
                          "set_icon_as_template"sv,
                          "set_icon_with_as_template"sv,
                          "set_menu"sv,
                          "set_show_menu_on_left_click"sv,
                          "set_temp_dir_path"sv,
                          "set_title"sv,
                          "set_tooltip"sv,
                          "set_visible"sv};
constexpr std::array image{"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};
constexpr std::array path{"basename"sv, "dirname"sv,   "extname"sv, "is_absolute"sv,
                          "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv};
constexpr std::array resources{"close"sv};

// The count must match the rows: too many rows fail to compile, while too large a count leaves
// rows with an empty namespace and no commands. Keep one row for each namespace, as the lookup
// stops at the first match.
constexpr std::array<PermissionRow, 14> table{{
    {"clipboard-manager", clipboard},
    {"deep-link", deep_link},
    {"opener", opener},
    {"process", process},
    {"updater", updater},
    {"event", event},
    {"app", app},
    {"window", window},
    {"webview", webview},
    {"menu", menu},
    {"tray", tray},
    {"image", image},
    {"path", path},
    {"resources", resources},
}};

}  // namespace

// Splits at the first bar after the prefix: "plugin:event|listen" leaves "event|listen" with the
// bar at 5, giving "event" and "listen". Both results are views into `name`, so its text must
// outlive them.
std::optional<FacilityCommand> parse_facility_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto bar = name.find('|');
  // A missing bar, an empty namespace or an empty command is refused. A second bar stays in the
  // command, which then matches no entry in the table.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  return FacilityCommand{name.substr(0, bar), name.substr(bar + 1)};
}

std::span<const PermissionRow> permission_table() {
  return table;
}

// Compares whole names, case included, so an unknown namespace, an unlisted command or different
// capitals give false.
bool is_granted(const FacilityCommand& command) {
  for (const auto& row : table) {
    if (row.ns != command.ns) continue;
    return std::ranges::find(row.commands, command.command) != row.commands.end();
  }
  return false;
}

// The text before the first colon must be a letter followed by letters, digits, "+", "-" or ".".
// "MailTo:a@b" gives "mailto", while "/a:b" and ":x" give nullopt.
std::optional<std::string> url_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

bool opener_url_allowed(std::string_view url) {
  // Control characters could smuggle a second argument or scheme past the check.
  if (std::ranges::any_of(url,
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return false;
  auto scheme = url_scheme(url);
  if (!scheme) return false;
  for (std::string_view allowed : {"https", "http", "mailto", "tel"}) {
    if (*scheme != allowed) continue;
    // A web link needs a host; "https:foo" would be resolved oddly by some handlers.
    if ((allowed == "https" || allowed == "http") &&
        !url.substr(scheme->size() + 1).starts_with("//"))
      return false;
    return true;
  }
  return false;
}

}  // namespace orvane::host::config

/*
 * Picks the path from GLib's answers alone, without creating the folder or checking that it
 * exists.
 */
#include "shell/user_folders.h"

#include <glib.h>

#include "lib/downloads.h"

namespace orvane::host::shell {

std::expected<std::filesystem::path, std::string> downloads_folder() {
  if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      xdg != nullptr && *xdg != '\0')
    return std::filesystem::path(xdg);
  const char* home = g_get_home_dir();
  // With home "/home/u" the fallback is "/home/u/Downloads"; without one there is nothing to build
  // on.
  if (home == nullptr || *home == '\0') return std::unexpected(std::string(downloads::kCannotSave));
  return std::filesystem::path(home) / "Downloads";
}

}  // namespace orvane::host::shell

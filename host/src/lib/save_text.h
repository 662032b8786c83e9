#pragma once
// The page's `save_text` command: writes an export into the user's Downloads folder.

#include <expected>
#include <string>
#include <string_view>

#include "lib/downloads.h"

namespace orvane::host {

// Blocking; the dispatcher calls it on a worker thread. Answers the file name written.
std::expected<std::string, std::string> save_text(std::string_view window_label,
                                                  const std::string& text,
                                                  const std::string& filename,
                                                  const downloads::FolderLookup& downloads_folder);

}  // namespace orvane::host

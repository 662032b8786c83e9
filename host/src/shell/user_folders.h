#pragma once
// The user's folders as the desktop names them (XDG user directories).

#include <expected>
#include <filesystem>
#include <string>

namespace orvane::host::shell {

// The user's Downloads folder: the XDG download directory, else ~/Downloads.
std::expected<std::filesystem::path, std::string> downloads_folder();

}  // namespace orvane::host::shell

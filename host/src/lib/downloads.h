#pragma once
// Writing an export into a folder under a name that never replaces an existing file.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::host::downloads {

inline constexpr std::string_view kCannotSave = "Não foi possível salvar o arquivo em Downloads.";

// Finds the user's Downloads folder; the platform layer knows where it is.
using FolderLookup = std::function<std::expected<std::filesystem::path, std::string>()>;

// Creates `folder` when missing, then writes `text` to `wanted` or to "stem (n).ext" (n up to
// 9999), whichever name is free first. Answers the name written. Blocking.
std::expected<std::string, std::string> save(const std::filesystem::path& folder,
                                             std::string_view wanted, std::string_view text);

}  // namespace orvane::host::downloads

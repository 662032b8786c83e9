/*
 * Checks a save request from the page, asks for the Downloads folder and leaves the writing to
 * downloads::save. Failures come back as text: a lookup error passes through unchanged, while an
 * exception during the save becomes kCannotSave.
 */
#include "lib/save_text.h"

namespace orvane::host {
namespace {

constexpr std::size_t kMaxTextBytes = 67'108'864;  // 64 MiB
constexpr std::string_view kInvalidFile = "Invalid file.";

}  // namespace

std::expected<std::string, std::string> save_text(std::string_view window_label,
                                                  const std::string& text,
                                                  const std::string& filename,
                                                  const downloads::FolderLookup& downloads_folder) {
  // Refused requests never reach the folder lookup. The limit counts bytes, and a text of exactly
  // 64 MiB still passes.
  if (window_label != "main" || filename.find_first_of("/\\") != std::string::npos ||
      text.size() > kMaxTextBytes)
    return std::unexpected(std::string(kInvalidFile));
  auto folder = downloads_folder();
  if (!folder) return std::unexpected(folder.error());
  try {
    return downloads::save(*folder, filename, text);
  } catch (...) {
    // Allocation failure or a filesystem exception: the work failed abnormally.
    return std::unexpected(std::string(downloads::kCannotSave));
  }
}

}  // namespace orvane::host

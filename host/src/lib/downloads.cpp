/*
 * Saves an export as a new file and answers with the name it got. The name is checked before
 * anything touches the disk, so a refused one leaves no folder behind; then the folder is created
 * and numbered names are tried until one is free. Every failure comes back as the same kCannotSave
 * text.
 */
#include "lib/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace orvane::host::downloads {
namespace {

// Counted before numbering: " (9999)" can add 7 bytes, so a written name may reach 207.
constexpr std::size_t kMaxNameBytes = 200;
constexpr int kMaxNumber = 9999;

std::unexpected<std::string> cannot_save() {
  return std::unexpected(std::string(kCannotSave));
}

bool valid_name(std::string_view name) {
  // The leading dot rules out "..", hidden files and a bare ".json".
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.') return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  // NUL would cut the name short at the system call.
  if (name.find('\0') != std::string_view::npos) return false;
  return name.ends_with(".json") || name.ends_with(".md");
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A write may take only part of the text; the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool create_folder(const std::filesystem::path& folder) {
  // Like mkdir -p with mode 0777 before the umask; an existing folder is fine.
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // EEXIST also comes back for a plain file of that name, so the stat below decides.
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::expected<std::string, std::string> save(const std::filesystem::path& folder,
                                             std::string_view wanted, std::string_view text) {
  if (!valid_name(wanted)) return cannot_save();
  if (!create_folder(folder)) return cannot_save();

  // valid_name guarantees a dot. "a.b.json" splits into "a.b" and "json", so its second copy is
  // "a.b (1).json".
  const auto dot = wanted.rfind('.');
  const std::string_view stem = wanted.substr(0, dot);
  const std::string_view extension = wanted.substr(dot + 1);

  for (int n = 0; n <= kMaxNumber; ++n) {
    const std::string name =
        n == 0 ? std::string(wanted)
               : std::string(stem) + " (" + std::to_string(n) + ")." + std::string(extension);
    const std::filesystem::path target = folder / name;
    // O_EXCL checks and creates in one step, so two saves at once cannot take the same name.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return cannot_save();
    }
    const bool written = write_all(fd, text);
    // Closing can report a write error that came late, so it counts as part of the write.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      ::unlink(target.c_str());
      return cannot_save();
    }
    return name;
  }
  return cannot_save();
}

}  // namespace orvane::host::downloads

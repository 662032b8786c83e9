#pragma once
// Backups of the database while the service runs, with SQLite's online backup API: the
// copy is one consistent snapshot (everything committed before it began), taken without
// stopping writers, written beside its target and renamed into place only once
// `PRAGMA integrity_check` passed on it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::service {

// Copies `database` into `to` (one self-contained file, 0600).
std::expected<void, std::string> backup_database(const std::filesystem::path& database,
                                                 const std::filesystem::path& to);

// "ok", or what PRAGMA integrity_check found.
std::expected<void, std::string> check_integrity(const std::filesystem::path& file);

// Replaces `database` with the backup `from` after checking it. The database it replaces
// is first kept beside it as "<name>.before-restore-<time>"; its path is returned (empty
// when there was none).
std::expected<std::filesystem::path, std::string> restore_database(
    const std::filesystem::path& from, const std::filesystem::path& database);

// A backup named "orvane-YYYYMMDD-HHMMSS.db" in `folder`; then only the newest `keep`
// such files stay. Returns the new file.
std::expected<std::filesystem::path, std::string> backup_into_folder(
    const std::filesystem::path& database, const std::filesystem::path& folder, int keep,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The next time of day `hh:mm` (local time) strictly after `after`.
std::chrono::system_clock::time_point next_local_time(std::chrono::system_clock::time_point after,
                                                      int hour, int minute);

// A backup every day at a local time of day, on its own thread.
class NightlyBackup {
 public:
  NightlyBackup(std::filesystem::path database, std::filesystem::path folder, int keep, int hour,
                int minute);
  ~NightlyBackup();  // stops; a backup in progress finishes first
  NightlyBackup(const NightlyBackup&) = delete;
  NightlyBackup& operator=(const NightlyBackup&) = delete;

 private:
  void run();
  std::filesystem::path database_, folder_;
  int keep_, hour_, minute_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane::service

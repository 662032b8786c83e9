/*
 * Copies SQLite databases page by page and reports failures as error strings. backup_database is
 * the core: it fills a partial file beside the target, checks it and renames it. restore_database
 * uses it to keep the current database before overwriting that with the backup's pages, and
 * backup_into_folder uses it before pruning old files. NightlyBackup runs backup_into_folder on
 * its own thread, sleeping until the moment next_local_time gives; its mutex guards only the stop
 * flag, not the backup work.
 */
#include "store/backup.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace orvane::service {

namespace fs = std::filesystem;

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

// SQLite can hand back a handle even when opening fails, so it is owned before the result is
// checked: the error text is read from it, then it is closed on return.
std::expected<Handle, std::string> open_file(const fs::path& file, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  Handle db(raw);
  if (rc != SQLITE_OK)
    return std::unexpected(file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "cannot open"));
  // Statements on this connection wait up to ten seconds for another connection's lock before
  // reporting busy.
  sqlite3_busy_timeout(raw, 10'000);
  return db;
}

std::expected<void, std::string> exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return {};
  // The message is copied before sqlite3_free releases SQLite's buffer.
  std::string why = error ? error : sqlite3_errmsg(db);
  sqlite3_free(error);
  return std::unexpected(why);
}

// Every page of `from` into `to`, in one step: one read transaction, so one snapshot.
std::expected<void, std::string> copy_pages(sqlite3* from, sqlite3* to) {
  // Errors from the init call are stored on the destination connection, which is why `to` is asked
  // for the message.
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) return std::unexpected(std::string(sqlite3_errmsg(to)));
  int rc;
  while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return std::unexpected(std::string(sqlite3_errstr(rc)));
  return {};
}

// A sound database answers with the single row "ok"; otherwise each row describes a problem, and
// they are joined with "; ". If no row arrives, the result is "no answer".
std::expected<void, std::string> integrity(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
    return std::unexpected(std::string(sqlite3_errmsg(db)));
  std::string found;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (!found.empty()) found += "; ";
    found += text ? text : "";
  }
  sqlite3_finalize(st);
  if (found == "ok") return {};
  return std::unexpected("integrity check failed: " + (found.empty() ? "no answer" : found));
}

// Errors are dropped, so a file that does not exist is fine. The rollback journal goes too, as it
// belongs to the file being removed.
void remove_quietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  fs::remove(file.string() + "-journal", ec);
}

std::string stamp(std::chrono::system_clock::time_point at, const char* format) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

std::expected<void, std::string> backup_database(const fs::path& database, const fs::path& to) {
  if (!fs::is_regular_file(database)) return std::unexpected(database.string() + ": no database");
  auto from = open_file(database, SQLITE_OPEN_READWRITE);
  if (!from) return std::unexpected(from.error());
  const fs::path partial = to.string() + ".partial";
  // A partial file left by an interrupted run would otherwise be opened and reused.
  remove_quietly(partial);
  {
    // The inner scope closes the copy before it is renamed.
    auto out = open_file(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!out) return std::unexpected(out.error());
    ::chmod(partial.c_str(), 0600);
    auto done = copy_pages(from->get(), out->get());
    // One file that opens on its own, without a write-ahead log beside it.
    if (done) done = exec(out->get(), "PRAGMA journal_mode=DELETE");
    if (done) done = integrity(out->get());
    if (!done) {
      // Closes the connection first, so SQLite no longer has the file open when it is deleted.
      out.value().reset();
      remove_quietly(partial);
      return std::unexpected(to.string() + ": " + done.error());
    }
  }
  std::error_code ec;
  fs::rename(partial, to, ec);
  if (ec) {
    remove_quietly(partial);
    return std::unexpected(to.string() + ": " + ec.message());
  }
  return {};
}

std::expected<void, std::string> check_integrity(const fs::path& file) {
  if (!fs::is_regular_file(file)) return std::unexpected(file.string() + ": no such file");
  auto db = open_file(file, SQLITE_OPEN_READONLY);
  if (!db) return std::unexpected(db.error());
  if (auto ok = integrity(db->get()); !ok)
    return std::unexpected(file.string() + ": " + ok.error());
  return {};
}

std::expected<fs::path, std::string> restore_database(const fs::path& from,
                                                      const fs::path& database) {
  // The backup is checked before anything is touched, so a damaged one leaves the current database
  // as it was.
  if (auto ok = check_integrity(from); !ok) return std::unexpected(ok.error());
  fs::path kept;
  if (fs::exists(database)) {
    kept = database.string() + ".before-restore-" +
           stamp(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");
    if (auto saved = backup_database(database, kept); !saved)
      return std::unexpected("the current database could not be kept: " + saved.error());
  }
  std::error_code ec;
  // The error is not examined here; a folder that could not be made shows up when the target is
  // opened.
  fs::create_directories(database.parent_path(), ec);
  auto source = open_file(from, SQLITE_OPEN_READONLY);
  if (!source) return std::unexpected(source.error());
  auto target = open_file(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!target) return std::unexpected(target.error());
  ::chmod(database.c_str(), 0600);
  // Pages are written through SQLite into the existing file, not swapped in by a rename. If this
  // or the check below fails, the kept copy stays on disk.
  if (auto done = copy_pages(source->get(), target->get()); !done)
    return std::unexpected(database.string() + ": " + done.error());
  if (auto ok = integrity(target->get()); !ok)
    return std::unexpected(database.string() + ": " + ok.error());
  return kept;
}

std::expected<fs::path, std::string> backup_into_folder(const fs::path& database,
                                                        const fs::path& folder, int keep,
                                                        std::chrono::system_clock::time_point now) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  const fs::path file = folder / ("orvane-" + stamp(now, "%Y%m%d-%H%M%S") + ".db");
  if (auto done = backup_database(database, file); !done) return std::unexpected(done.error());
  // Old backups go only once a new one is known good.
  std::vector<fs::path> backups;
  // If the folder cannot be listed, the loop is empty and nothing is pruned; the new backup still
  // counts as a success.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // 25 is 7 for "orvane-", 15 for the stamp and 3 for ".db". Other files, including longer
    // ".partial" names, are never pruned.
    if (name.size() == 25 && name.rfind("orvane-", 0) == 0 && name.ends_with(".db"))
      backups.push_back(entry.path());
  }
  // The stamps have fixed width and start with the year, so sorting by path puts the oldest stamp
  // first.
  std::sort(backups.begin(), backups.end());
  // With 9 backups and `keep` 7, indexes 0 and 1 are removed.
  for (std::size_t i = 0; i + keep < backups.size(); ++i) fs::remove(backups[i], ec);
  return file;
}

// For 03:00, an `after` of 02:10 gives the same day; 14:20, or exactly 03:00, gives the next day.
std::chrono::system_clock::time_point next_local_time(std::chrono::system_clock::time_point after,
                                                      int hour, int minute) {
  const std::time_t t = std::chrono::system_clock::to_time_t(after);
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  while (at <= after) {
    ++tm.tm_mday;  // mktime normalises the month; DST shifts are taken from the day itself
    // mktime writes its adjusted fields back, so an hour moved by a clock change must be set
    // again.
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  }
  return at;
}

// thread_ is declared last in the class, so the mutex, condition variable and flag exist before
// run() starts using them.
NightlyBackup::NightlyBackup(fs::path database, fs::path folder, int keep, int hour, int minute)
    : database_(std::move(database)),
      folder_(std::move(folder)),
      keep_(keep),
      hour_(hour),
      minute_(minute),
      thread_([this] { run(); }) {}

NightlyBackup::~NightlyBackup() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the thread's check
    // and its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void NightlyBackup::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto at = next_local_time(std::chrono::system_clock::now(), hour_, minute_);
    // True means a stop was requested; false means the backup time has come.
    if (wake_.wait_until(lock, at, [this] { return stopping_; })) return;
    // Released during the backup so the destructor can set the flag meanwhile; the loop sees it
    // after locking again. A failed backup is only logged, and the next try is at the next
    // scheduled time.
    lock.unlock();
    auto done = backup_into_folder(database_, folder_, keep_);
    if (done)
      std::fprintf(stderr, "orvane-service: backup written to %s (integrity ok)\n", done->c_str());
    else
      std::fprintf(stderr, "orvane-service: nightly backup failed: %s\n", done.error().c_str());
    lock.lock();
  }
}

}  // namespace orvane::service

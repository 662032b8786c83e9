#pragma once
// Direct access to a running service's database, for checks and for moving time
// (expiring a code) that HTTP alone cannot do.
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace orvane::test {

class DbPeek {
 public:
  explicit DbPeek(const std::filesystem::path& data_dir) {
    sqlite3_open((data_dir / "data" / "orvane.db").c_str(), &db_);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~DbPeek() { sqlite3_close(db_); }
  void exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  long long scalar(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
    long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
  }
  std::string text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
    std::string v;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace orvane::test

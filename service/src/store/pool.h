#pragma once
// The connections of one database: one writer, which changes wait for in turn, and a
// few readers that run in parallel under WAL. A lease gives one connection to one
// request; a read lease holds one transaction, so the request sees one snapshot.
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/database.h"

namespace orvane::service {

class Pool {
 public:
  static std::expected<std::unique_ptr<Pool>, std::string> open(const std::filesystem::path& file,
                                                                int readers);
  ~Pool();

  class Lease {
   public:
    Lease(Pool& pool, Database* db, bool reader);
    ~Lease();
    Lease(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Database& db() { return *db_; }

   private:
    Pool* pool_;
    Database* db_;
    bool reader_;
  };

  // Waits for the writer (changes run one after another, as SQLite allows).
  Lease writer();
  // Waits for a free reader; the lease begins a read transaction.
  Lease reader();

 private:
  Pool() = default;
  void give_back(Database* db, bool reader);

  std::unique_ptr<Database> writer_;
  std::vector<std::unique_ptr<Database>> readers_;
  std::mutex mutex_;
  std::condition_variable freed_;
  bool writer_busy_ = false;
  std::vector<Database*> idle_readers_;
};

}  // namespace orvane::service

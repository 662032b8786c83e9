#pragma once
// The connections of one database: one writer and a few readers that run in parallel
// under WAL. A read lease holds one transaction, so the request sees one snapshot.
//
// Changes go through write(): the writer's thread gathers every change that arrives while
// the previous batch commits and runs them in one transaction, each inside its own
// savepoint, with one COMMIT (one fsync) for all. A change is answered only after that
// COMMIT, so what a caller was told is saved survives a crash or a power cut
// (synchronous=FULL), and callers share an fsync instead of queueing for one each.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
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

  using WriteJob = std::function<void(Database&)>;
  // Runs `job` on the writer in the next batch and returns once the batch is committed.
  // A job that throws has its own changes rolled back (the batch's other jobs keep
  // theirs) and its exception is thrown again here, on the caller's thread. When the
  // batch's COMMIT fails, nothing of it was saved: every job of the batch gets the error.
  std::expected<void, std::string> write(const WriteJob& job);

  // The writer alone, outside any batch (set-up, maintenance, tests): waits for the
  // batch in progress, and batches wait for it.
  Lease writer();
  // Waits for a free reader; the lease begins a read transaction.
  Lease reader();

  // Committed batches and jobs waiting for the next one, for tests and monitoring.
  std::uint64_t batches() const;
  std::size_t pending_writes() const;

 private:
  struct Pending;

  Pool() = default;
  void give_back(Database* db, bool reader);
  void run_writer();
  // Runs one batch; returns how many transactions it committed.
  std::uint64_t run_batch(std::vector<Pending*>& batch);

  std::unique_ptr<Database> writer_;
  std::vector<std::unique_ptr<Database>> readers_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::condition_variable queued_;
  bool writer_busy_ = false;
  bool stopping_ = false;
  std::vector<Database*> idle_readers_;
  std::deque<Pending*> queue_;
  std::uint64_t batches_ = 0;
  std::thread writer_thread_;

  // Checkpoints run on their own connection and thread, so a commit (and every change
  // waiting on it) never waits for pages being copied back into the database file.
  static int on_wal_commit(void* pool, sqlite3* db, const char* name, int frames);
  void run_checkpointer();
  std::unique_ptr<Database> checkpointer_;
  std::condition_variable checkpoint_due_;
  bool checkpoint_wanted_ = false;
  std::thread checkpointer_thread_;
};

}  // namespace orvane::service

#include "store/pool.h"

#include <pthread.h>

#include "store/search_sync.h"

namespace orvane::service {

struct Pool::Pending {
  const WriteJob* job = nullptr;
  std::exception_ptr thrown;           // the job's own failure, its changes rolled back
  std::optional<std::string> failure;  // the batch's failure: nothing of it was saved
  // Each caller is woken alone: waking every waiting caller after each batch would have
  // them all queue for the pool's lock, the writer among them.
  std::binary_semaphore answered{0};
};

namespace {

// Jobs in one transaction at most: bounds how long the last of them waits for its answer.
constexpr std::size_t kMaxBatch = 64;

// The log's length, in pages, at which the checkpointer copies it back (SQLite's own
// default), and the length at which the writer does it too, after its commits. Under
// steady reads and writes the log can start over only when it is wholly copied back just
// as the writer begins a batch, which the writer's own checkpoint allows; so the log stays
// bounded, and the checkpointer falling behind slows the changes instead of growing it.
constexpr int kCheckpointAt = 1000;
constexpr int kWriterCheckpointsAt = 16 * kCheckpointAt;

enum class JobOutcome { Kept, RolledBack, TransactionLost };

JobOutcome run_in_savepoint(Database& db, const Pool::WriteJob& job, std::exception_ptr& thrown) {
  try {
    db.exec("SAVEPOINT job");
    job(db);
    db.exec("RELEASE job");
    return JobOutcome::Kept;
  } catch (...) {
    thrown = std::current_exception();
  }
  // Some errors (a full disk, I/O, memory) make SQLite roll back the whole transaction,
  // taking the batch's earlier jobs with it.
  if (sqlite3_get_autocommit(db.handle())) return JobOutcome::TransactionLost;
  if (sqlite3_exec(db.handle(), "ROLLBACK TO job; RELEASE job", nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    return JobOutcome::TransactionLost;
  return JobOutcome::RolledBack;
}

void end_transaction(Database& db) {
  if (!sqlite3_get_autocommit(db.handle()))
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

std::expected<std::unique_ptr<Pool>, std::string> Pool::open(const std::filesystem::path& file,
                                                             int readers) {
  std::unique_ptr<Pool> pool(new Pool());
  // The writer first: it creates the file and brings the schema up to date.
  auto writer = Database::open(file, Database::Role::Writer);
  if (!writer) return std::unexpected(writer.error());
  pool->writer_ = std::move(*writer);
  for (int i = 0; i < readers; ++i) {
    auto reader = Database::open(file, Database::Role::Reader);
    if (!reader) return std::unexpected(reader.error());
    pool->idle_readers_.push_back(reader->get());
    pool->readers_.push_back(std::move(*reader));
  }
  // A read-only connection: a checkpoint is not a statement, and it needs nothing more.
  auto checkpointer = Database::open(file, Database::Role::Reader);
  if (!checkpointer) return std::unexpected(checkpointer.error());
  pool->checkpointer_ = std::move(*checkpointer);
  // Replaces the writer's automatic checkpoint.
  sqlite3_wal_hook(pool->writer_->handle(), &Pool::on_wal_commit, pool.get());
  pool->checkpointer_thread_ = std::thread([p = pool.get()] { p->run_checkpointer(); });
  pthread_setname_np(pool->checkpointer_thread_.native_handle(), "db-checkpoint");
  pool->writer_thread_ = std::thread([p = pool.get()] { p->run_writer(); });
  // Named, so a profile or `top -H` tells the one writer from the request workers.
  pthread_setname_np(pool->writer_thread_.native_handle(), "db-writer");
  return pool;
}

Pool::~Pool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  checkpoint_due_.notify_all();
  if (writer_thread_.joinable()) writer_thread_.join();
  if (checkpointer_thread_.joinable()) checkpointer_thread_.join();
  checkpointer_.reset();
  // Readers close first, so the writer's close can fold the WAL back into the file.
  idle_readers_.clear();
  readers_.clear();
  writer_.reset();
}

Pool::Lease::Lease(Pool& pool, Database* db, bool reader)
    : pool_(&pool), db_(db), reader_(reader) {}

Pool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), db_(other.db_), reader_(other.reader_) {
  other.db_ = nullptr;
}

Pool::Lease::~Lease() {
  if (db_) pool_->give_back(db_, reader_);
}

std::expected<void, std::string> Pool::write(const WriteJob& job) {
  Pending pending;
  pending.job = &job;
  {
    std::unique_lock lock(mutex_);
    if (stopping_) return std::unexpected("the database is closing");
    queue_.push_back(&pending);
  }
  queued_.notify_one();
  pending.answered.acquire();
  if (pending.thrown) std::rethrow_exception(pending.thrown);
  if (pending.failure) return std::unexpected(*pending.failure);
  return {};
}

Pool::Lease Pool::writer() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !writer_busy_; });
  writer_busy_ = true;
  return Lease(*this, writer_.get(), false);
}

Pool::Lease Pool::reader() {
  Database* db = nullptr;
  {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !idle_readers_.empty(); });
    db = idle_readers_.back();
    idle_readers_.pop_back();
  }
  Lease lease(*this, db, true);
  db->exec("BEGIN");
  return lease;
}

std::uint64_t Pool::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::size_t Pool::pending_writes() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void Pool::give_back(Database* db, bool reader) {
  if (!reader) {
    // Items changed outside a transaction by the lease's user; on failure the notes stay
    // for the next commit.
    try {
      index_noted_items(*db);
    } catch (const std::exception&) {
    }
  }
  if (reader) {
    try {
      db->exec("COMMIT");
    } catch (const DatabaseError&) {
      // A statement still open keeps the transaction; the next BEGIN would fail, so end it.
      sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (reader)
      idle_readers_.push_back(db);
    else
      writer_busy_ = false;
  }
  freed_.notify_all();
  if (!reader) queued_.notify_one();
}

void Pool::run_writer() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return (!queue_.empty() || stopping_) && !writer_busy_; });
    if (queue_.empty()) return;  // stopping, and every job answered
    // Everything that queued while the last batch committed goes into this one.
    std::vector<Pending*> batch;
    while (!queue_.empty() && batch.size() < kMaxBatch) {
      batch.push_back(queue_.front());
      queue_.pop_front();
    }
    writer_busy_ = true;
    lock.unlock();
    const std::uint64_t committed = run_batch(batch);
    lock.lock();
    writer_busy_ = false;
    batches_ += committed;
    for (Pending* p : batch) p->answered.release();
    freed_.notify_all();
  }
}

int Pool::on_wal_commit(void* data, sqlite3* db, const char*, int frames) {
  auto* pool = static_cast<Pool*>(data);
  if (frames >= kWriterCheckpointsAt) {
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (frames >= kCheckpointAt) {
    {
      std::lock_guard lock(pool->mutex_);
      pool->checkpoint_wanted_ = true;
    }
    pool->checkpoint_due_.notify_one();
  }
  return SQLITE_OK;
}

void Pool::run_checkpointer() {
  std::unique_lock lock(mutex_);
  for (;;) {
    checkpoint_due_.wait(lock, [&] { return checkpoint_wanted_ || stopping_; });
    if (stopping_) return;
    checkpoint_wanted_ = false;
    lock.unlock();
    // Passive: copies what no reader still needs, and never blocks the writer.
    sqlite3_wal_checkpoint_v2(checkpointer_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                              nullptr);
    lock.lock();
  }
}

std::uint64_t Pool::run_batch(std::vector<Pending*>& batch) {
  Database& db = *writer_;
  auto fail = [](auto first, auto last, const std::string& why) {
    for (; first != last; ++first) (*first)->failure = why;
  };
  std::uint64_t commits = 0;
  std::size_t next = 0;
  while (next < batch.size()) {
    if (sqlite3_exec(db.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(batch.begin() + next, batch.end(), std::string("begin: ") + sqlite3_errmsg(db.handle()));
      end_transaction(db);
      return commits;
    }
    std::vector<Pending*> kept;
    bool lost = false;
    while (next < batch.size() && !lost) {
      Pending* p = batch[next++];
      switch (run_in_savepoint(db, *p->job, p->thrown)) {
        case JobOutcome::Kept:
          kept.push_back(p);
          break;
        case JobOutcome::RolledBack:
          break;
        case JobOutcome::TransactionLost:
          lost = true;
          break;
      }
    }
    if (lost) {
      // The jobs after the failed one start a new transaction.
      fail(kept.begin(), kept.end(), "a change saved together with this one failed");
      end_transaction(db);
      continue;
    }
    try {
      // Once for the whole batch: see search_sync.h.
      index_noted_items(db);
    } catch (const std::exception& e) {
      fail(kept.begin(), kept.end(), std::string("search index: ") + e.what());
      end_transaction(db);
      continue;
    }
    if (sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      // A failed COMMIT may leave the transaction open (a deferred constraint): nothing of
      // it is saved either way.
      fail(kept.begin(), kept.end(), std::string("commit: ") + sqlite3_errmsg(db.handle()));
      end_transaction(db);
      continue;
    }
    ++commits;
  }
  return commits;
}

}  // namespace orvane::service

#include "store/pool.h"

namespace orvane::service {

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
  return pool;
}

Pool::~Pool() {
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

void Pool::give_back(Database* db, bool reader) {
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
}

}  // namespace orvane::service

#include "store/database.h"

#include "store/kept_map.h"
#include "store/migrations.h"
#include "store/search_sync.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace orvane::service {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK)
    throw DatabaseError(std::string("prepare: ") + sqlite3_errmsg(db) + " in " + std::string(sql));
}

Statement::Statement(Database& owner, std::string_view sql)
    : db_(owner.db_), owner_(&owner), sql_(sql) {
  stmt_ = owner.take_cached(sql_);
  if (stmt_) return;
  if (sqlite3_prepare_v3(db_, sql_.data(), static_cast<int>(sql_.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    throw DatabaseError(std::string("prepare: ") + sqlite3_errmsg(db_) + " in " + sql_);
  }
}

Statement::~Statement() {
  if (owner_ && stmt_)
    owner_->give_back(std::move(sql_), stmt_);
  else
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int i, std::nullptr_t) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}
Statement& Statement::bind(int i, std::int64_t v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}
Statement& Statement::bind(int i, double v) {
  sqlite3_bind_double(stmt_, i, v);
  return *this;
}
Statement& Statement::bind(int i, std::string_view v) {
  sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind(int i, const std::optional<std::string>& v) {
  return v ? bind(i, std::string_view(*v)) : bind(i, nullptr);
}
Statement& Statement::bind(int i, const Value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Null>)
          bind(i, nullptr);
        else if constexpr (std::is_same_v<T, std::string>)
          bind(i, std::string_view(x));
        else
          bind(i, x);
      },
      v);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DatabaseError(std::string("step: ") + sqlite3_errmsg(db_));
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}
int Statement::columns() const {
  return sqlite3_column_count(stmt_);
}
std::string Statement::column_name(int i) const {
  return sqlite3_column_name(stmt_, i);
}
bool Statement::is_null(int i) const {
  return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}
int Statement::column_type(int i) const {
  return sqlite3_column_type(stmt_, i);
}
std::int64_t Statement::integer(int i) const {
  return sqlite3_column_int64(stmt_, i);
}
double Statement::real(int i) const {
  return sqlite3_column_double(stmt_, i);
}
std::string Statement::text(int i) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  return p ? std::string(p, sqlite3_column_bytes(stmt_, i)) : std::string();
}
std::optional<std::string> Statement::optional_text(int i) const {
  if (is_null(i)) return std::nullopt;
  return text(i);
}

namespace {

// "COLLATE pt": names and titles in Portuguese order (accents after their base letter).
int compare_pt(void* arg, int na, const void* a, int nb, const void* b) {
  auto* collator = static_cast<icu::Collator*>(arg);
  UErrorCode status = U_ZERO_ERROR;
  auto r = collator->compareUTF8(icu::StringPiece(static_cast<const char*>(a), na),
                                 icu::StringPiece(static_cast<const char*>(b), nb), status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void install_collation(sqlite3* db) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Collator* collator = icu::Collator::createInstance(icu::Locale("pt", "BR"), status);
  if (U_FAILURE(status) || !collator) return;
  collator->setStrength(icu::Collator::SECONDARY);  // case-insensitive, accents count
  sqlite3_create_collation_v2(db, "pt", SQLITE_UTF8, collator, compare_pt,
                              [](void* p) { delete static_cast<icu::Collator*>(p); });
}

}  // namespace

std::expected<std::unique_ptr<Database>, std::string> Database::open(
    const std::filesystem::path& file, Role role) {
  // SQLite's memory statistics take one process-wide lock on every allocation, which
  // the request threads then queue on. Only possible before SQLite's first use.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &raw,
                      // The pool lends a connection to one request at a time, so
                      // SQLite's own lock around every call only adds cost.
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      kept_map_vfs());
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return std::unexpected("cannot open " + file.string() + ": " + msg);
  }
  std::unique_ptr<Database> db(new Database(raw));
  try {
    sqlite3_busy_timeout(raw, 5000);
    install_collation(raw);
    db->exec("PRAGMA journal_mode=WAL");
    // FULL: a commit that was answered with success survives a crash of the machine too.
    db->exec("PRAGMA synchronous=FULL");
    db->exec("PRAGMA foreign_keys=ON");
    // Searches read item rows and index pages all over the file; with SQLite's default
    // 2 MB cache every one of them is read again from the OS on each request.
    db->exec("PRAGMA cache_size=-16384");
    // SQLite empties a connection's cache whenever another one has committed; pages that
    // are not in the log then come from the file's map (kept_map.h), not a system call
    // each. As large as SQLite allows: it lowers the figure to its own limit.
    db->exec("PRAGMA mmap_size=1099511627776");
    // A write that runs triggers keeps the pages it changes in a statement journal, a
    // temporary file by default: kept in memory, an item insert costs a fraction.
    db->exec("PRAGMA temp_store=MEMORY");
    if (role == Role::Writer) {
      auto migrated = db->migrate();
      if (!migrated) return std::unexpected(migrated.error());
      db->writes_ = true;
      // Its commits sync the log (synchronous=FULL above), as gathering needs.
      gather_log_writes(raw);
      // Items written by other programs since the last writer closed.
      index_noted_items(*db);
    } else {
      db->exec("PRAGMA query_only=ON");
    }
  } catch (const DatabaseError& e) {
    return std::unexpected(std::string(e.what()));
  }
  return db;
}

namespace {
// Queries built with one placeholder per value make many texts; past this many the
// rarer ones are finalized instead of kept.
constexpr std::size_t kMaxCachedStatements = 128;
}  // namespace

sqlite3_stmt* Database::take_cached(const std::string& sql) {
  // A statement in use (a query run while another with the same text is open) is out of
  // the cache, so the second gets its own.
  auto it = cache_.find(sql);
  if (it == cache_.end()) return nullptr;
  sqlite3_stmt* stmt = it->second;
  cache_.erase(it);
  return stmt;
}

void Database::give_back(std::string&& sql, sqlite3_stmt* stmt) {
  // Reset ends the statement's read of the database, as finalizing did.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (cache_.size() >= kMaxCachedStatements) {
    sqlite3_finalize(stmt);
    return;
  }
  cache_.emplace(std::move(sql), stmt);
}

Database::~Database() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  // Keeps the query planner's statistics fresh; cheap when nothing changed.
  sqlite3_exec(db_, "PRAGMA optimize", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

void Database::exec(std::string_view sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw DatabaseError(msg);
  }
}

std::expected<void, std::string> Database::migrate() {
  std::int64_t version = 0;
  {
    auto st = prepare("PRAGMA user_version");
    if (st.step()) version = st.integer(0);
  }
  const auto& all = migrations();
  if (version > static_cast<std::int64_t>(all.size()))
    return std::unexpected("the data folder was written by a newer version (schema " +
                           std::to_string(version) + ")");
  for (std::size_t i = static_cast<std::size_t>(version); i < all.size(); ++i) {
    Transaction tx(*this);
    exec(all[i]);
    exec("PRAGMA user_version=" + std::to_string(i + 1));
    tx.commit();
  }
  return {};
}

// IMMEDIATE: the write lock is taken up front, so a change never fails half-way because
// another connection started writing after it read. Inside a write batch (see pool.h) the
// transaction is already open: a savepoint stands in, and the batch's COMMIT makes it
// durable before anyone is answered.
Transaction::Transaction(Database& db)
    : db_(db), nested_(sqlite3_get_autocommit(db.handle()) == 0) {
  db_.exec(nested_ ? "SAVEPOINT tx" : "BEGIN IMMEDIATE");
}
Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.exec(nested_ ? "ROLLBACK TO tx; RELEASE tx" : "ROLLBACK");
  } catch (...) {
  }
}
void Transaction::commit() {
  if (!nested_) index_noted_items(db_);
  db_.exec(nested_ ? "RELEASE tx" : "COMMIT");
  done_ = true;
}

std::string placeholders(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s;
}

}  // namespace orvane::service

#pragma once
// A thin RAII layer over SQLite: one connection, prepared statements with bound
// parameters only, transactions, and the numbered schema migrations. A connection is
// used by one request at a time (see pool.h); it has no lock of its own.
#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orvane::service {

struct Null {};
using Value = std::variant<Null, std::int64_t, double, std::string>;

class Database;

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  // Takes a statement from the connection's cache (or prepares it) and gives it back,
  // reset, when done.
  Statement(Database& owner, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, std::int64_t v);
  Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
  Statement& bind(int index, long long v) { return bind(index, static_cast<std::int64_t>(v)); }
  Statement& bind(int index, bool v) { return bind(index, static_cast<std::int64_t>(v)); }
  Statement& bind(int index, double v);
  Statement& bind(int index, std::string_view v);
  Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Statement& bind(int index, const std::optional<std::string>& v);
  Statement& bind(int index, const Value& v);

  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int i = 1;
    (bind(i++, args), ...);
    return *this;
  }

  // True while a row is available; throws on an error (the caller's request fails with 500).
  bool step();
  void reset();
  int columns() const;
  std::string column_name(int i) const;
  bool is_null(int i) const;
  std::int64_t integer(int i) const;
  double real(int i) const;
  std::string text(int i) const;
  std::optional<std::string> optional_text(int i) const;
  int column_type(int i) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  Database* owner_ = nullptr;
  std::string sql_;
};

class Database {
 public:
  enum class Role { Writer, Reader };
  // The writer applies the migrations; readers refuse to write.
  static std::expected<std::unique_ptr<Database>, std::string> open(
      const std::filesystem::path& file, Role role = Role::Writer);
  ~Database();

  sqlite3* handle() { return db_; }
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(*this, sql); }

  template <class... Args>
  void run(std::string_view sql, const Args&... args) {
    Statement st(*this, sql);
    st.bind_all(args...);
    st.step();
  }
  std::int64_t changes() const { return sqlite3_changes64(db_); }
  // Opened as the writer (readers refuse to write).
  bool writes() const { return writes_; }

 private:
  friend class Statement;
  explicit Database(sqlite3* db) : db_(db) {}
  std::expected<void, std::string> migrate();
  // Prepared statements by their text, kept between requests: parsing and planning a
  // query cost more than running most of ours.
  sqlite3_stmt* take_cached(const std::string& sql);
  void give_back(std::string&& sql, sqlite3_stmt* stmt);

  sqlite3* db_;
  bool writes_ = false;
  std::unordered_multimap<std::string, sqlite3_stmt*> cache_;
};

// Commits on commit(); rolls back when left without it (errors, early returns). Opened
// inside another transaction it is a savepoint of it.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  void commit();

 private:
  Database& db_;
  bool nested_;
  bool done_ = false;
};

// "?,?,…,?": n parameters, for an IN list or one row of VALUES.
std::string placeholders(std::size_t n);

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace orvane::service

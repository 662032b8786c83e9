// Fuzz target: the import of a document, the largest reader of outside input in the
// service, on a real database. A document is either refused with a 4xx and changes
// nothing, or imported with counts that match what was written; never a crash, an
// exception (a 500 to the client) or a half-written refusal.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "http/server/json_body.h"
#include "store/database.h"
#include "transfer/transfer.h"

using namespace orvane::service;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAccount = "fuzzaccount0000000000000";

// One database per process, removed at exit.
const fs::path kFolder =
    fs::temp_directory_path() / ("orvane-import-fuzz-" + std::to_string(getpid()));

Database& database() {
  static std::unique_ptr<Database> db = [] {
    fs::create_directories(kFolder);
    std::atexit([] { fs::remove_all(kFolder); });
    auto opened = Database::open(kFolder / "orvane.db");
    if (!opened) {
      std::fprintf(stderr, "import fuzz: %s\n", opened.error().c_str());
      std::abort();
    }
    (*opened)->run(
        "INSERT INTO accounts (id, email, name, locale, timezone, created_at, updated_at) "
        "VALUES (?, 'fuzz@example.com', 'Fuzz', 'pt-BR', 'America/Sao_Paulo', 0, 0)",
        std::string(kAccount));
    return std::move(*opened);
  }();
  return *db;
}

std::int64_t items_of_account(Database& db) {
  auto st = db.prepare("SELECT count(*) FROM items WHERE account_id = ?");
  st.bind(1, std::string_view(kAccount));
  return st.step() ? st.integer(0) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // As the route reads it.
  auto document = http::read_json_body(bytes, http::BodyShape::Object);
  if (!document) return 0;
  Database& db = database();
  // Every input starts from the same empty account: its writes are rolled back.
  db.exec("BEGIN IMMEDIATE");
  const ImportRequest request{kAccount, "Fuzz", size % 2 == 1};
  const auto result = import_document(db, request, *document);
  const std::int64_t items = items_of_account(db);
  if (!result) {
    if (result.error().status < 400 || result.error().status >= 500) __builtin_trap();
    if (items != 0) __builtin_trap();  // a refusal wrote something
  } else {
    // Nothing was there before, so every record is new or skipped.
    if (result->updated != 0 || result->unchanged != 0) __builtin_trap();
    if (result->imported != items) __builtin_trap();
  }
  db.exec("ROLLBACK");
  return 0;
}

#pragma once
// Export and import of a whole account.
//
// An export is written while it is sent: a producer appends the next part of the
// document each time it is called, reading through one connection (one snapshot), so a
// large account is never held in memory as a whole. FORMAT.md describes the JSON
// document; the Markdown document is for reading only.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "store/pool.h"
#include "util/error.h"

namespace orvane::service {

inline constexpr int kExportFormatVersion = 1;
inline constexpr const char* kExportFormatName = "orvane-export";
inline constexpr std::size_t kImportMaxItems = 5000;
inline constexpr std::size_t kImportMaxBodyBytes = 10 * 1024 * 1024;

struct ExportAccount {
  std::string id, name, email, locale, timezone;
};

// The `source` an export of this account carries.
std::string export_source(const std::string& account_id);

// Appends the next part of the document to `out`; false once the document is complete.
// Throws DatabaseError when a read fails (the answer is then cut off).
using PartWriter = std::function<bool(std::string& out)>;

// `db` must stay open, in one read transaction, until the writer has finished.
PartWriter json_export(Database& db, const ExportAccount& account);
PartWriter markdown_export(Database& db, const ExportAccount& account);

// "orvane-export-2026-12-15.json": the file name offered for a download, dated in the
// account's time zone.
std::string export_file_name(const ExportAccount& account, bool markdown);

struct ImportResult {
  std::int64_t imported = 0, updated = 0, unchanged = 0, skipped = 0, relations_imported = 0;
  std::vector<std::string> warnings;
  nlohmann::json to_json() const;
};

struct ImportRequest {
  std::string account_id;
  std::string actor;  // who history and `updated_by` name: the signed-in user
  bool update_existing = false;
};

// Checks the whole document first (a refusal changes nothing), then writes everything in
// one transaction on `db` (the caller's writer job).
Result<ImportResult> import_document(Database& db, const ImportRequest& request,
                                     const nlohmann::json& document);

// Requests sent with an Idempotency-Key: the first runs, a repetition with the same
// request gets the stored answer, another request under the same key is refused.
struct StoredAnswer {
  int status = 200;
  std::string body;
};

class IdempotentRun {
 public:
  IdempotentRun(Pool& pool, std::string account_id, std::string route, std::string key,
                std::string request_hash)
      : pool_(pool),
        account_id_(std::move(account_id)),
        route_(std::move(route)),
        key_(std::move(key)),
        hash_(std::move(request_hash)) {}

  // A stored answer for a repetition, an error (another request, still running), or
  // nullopt: the key is now claimed and the caller runs the request.
  Result<std::optional<StoredAnswer>> claim();
  // Saves the answer in the same transaction as the request's own changes.
  void finish(Database& db, const StoredAnswer& answer);
  // The request failed and changed nothing: a retry with the key runs again.
  void release();

 private:
  Pool& pool_;
  std::string account_id_, route_, key_, hash_;
};

// Checks an Idempotency-Key header value.
Result<void> check_idempotency_key(const std::string& key);

// An import under its Idempotency-Key ("" for none): claims the key, runs the import on
// the writer and stores its answer with it. `request_text` is the body as sent (what a
// repetition must match).
Result<StoredAnswer> import_once(Pool& pool, const ImportRequest& request, const std::string& key,
                                 const std::string& request_text, const nlohmann::json& document);

}  // namespace orvane::service

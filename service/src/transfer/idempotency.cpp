// Idempotency-Key records. A key is claimed in its own committed write before the
// request runs, so a second request with the key — from another tab, or a retry while
// the first is still running — sees the claim. The answer is saved in the same
// transaction as the request's changes, so "done" and the changes are never apart.
#include "transfer/sql.h"
#include "transfer/transfer.h"
#include "util/clock.h"
#include "util/crypto.h"

namespace orvane::service {

namespace {

// A claim this old belongs to a request that died with its process (a crash, a kill):
// the key may run again.
constexpr std::int64_t kAbandonedAfterMs = 10 * 60 * 1000;
constexpr std::size_t kMaxKeyLength = 200;
// How long an answer is kept for a repeated key. A repeat after that runs the import again,
// which finds every record it made already there.
constexpr std::int64_t kAnswerKeptMs = 7LL * 24 * 60 * 60 * 1000;

}  // namespace

Result<void> check_idempotency_key(const std::string& key) {
  if (key.size() > kMaxKeyLength)
    return fail(400, "Chave de idempotência acima de 200 caracteres.");
  return {};
}

Result<std::optional<StoredAnswer>> IdempotentRun::claim() {
  Result<std::optional<StoredAnswer>> outcome = std::nullopt;
  auto saved = pool_.write([&](Database& db) {
    Statement old(db, transfer_sql::kDropOldKeys);
    old.bind_all(account_id_, now_ms() - kAnswerKeptMs);
    old.step();
    Statement found(db, transfer_sql::kFindKey);
    found.bind_all(account_id_, route_, key_);
    if (found.step()) {
      const bool same = found.text(0) == hash_;
      const std::string state = found.text(1);
      if (state == "done") {
        if (!same) {
          outcome = fail(409, "Chave de idempotência reutilizada com outro pedido.");
          return;
        }
        outcome = std::optional<StoredAnswer>(
            StoredAnswer{static_cast<int>(found.integer(2)), found.text(3)});
        return;
      }
      if (now_ms() - found.integer(4) < kAbandonedAfterMs) {
        outcome = same ? fail(409,
                              "Pedido ainda em andamento. Reenvie a mesma chave para recuperar a "
                              "resposta.")
                       : fail(409, "Chave de idempotência reutilizada com outro pedido.");
        return;
      }
    }
    Statement claim(db, transfer_sql::kClaimKey);
    claim.bind_all(account_id_, route_, key_, hash_, now_ms());
    claim.step();
  });
  if (!saved) return fail(500, "Não foi possível salvar a alteração. Tente novamente.");
  return outcome;
}

void IdempotentRun::finish(Database& db, const StoredAnswer& answer) {
  Statement st(db, transfer_sql::kFinishKey);
  st.bind_all(answer.status, answer.body, account_id_, route_, key_);
  st.step();
}

void IdempotentRun::release() {
  (void)pool_.write([&](Database& db) {
    Statement st(db, transfer_sql::kDropKey);
    st.bind_all(account_id_, route_, key_);
    st.step();
  });
}

Result<StoredAnswer> import_once(Pool& pool, const ImportRequest& request, const std::string& key,
                                 const std::string& request_text, const nlohmann::json& document) {
  std::optional<IdempotentRun> run;
  if (!key.empty()) {
    TRY_OK(check_idempotency_key(key));
    const std::string hash = sha256_hex((request.update_existing ? "1:" : "0:") + request_text);
    run.emplace(pool, request.account_id, "import", key, hash);
    if (auto stored = TRY(run->claim())) return *stored;
  }
  Result<StoredAnswer> answer = fail(500, "Erro interno.");
  try {
    auto saved = pool.write([&](Database& db) {
      auto result = import_document(db, request, document);
      if (!result) {
        answer = std::unexpected(result.error());
        return;
      }
      answer = StoredAnswer{
          200, result->to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
      if (run) run->finish(db, *answer);
    });
    if (!saved) answer = fail(500, "Não foi possível salvar a alteração. Tente novamente.");
  } catch (...) {
    if (run) run->release();
    throw;
  }
  if (!answer && run) run->release();
  return answer;
}

}  // namespace orvane::service

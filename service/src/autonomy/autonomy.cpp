/*
 * Reads, saves and enforces one permission and one guidance note per account and operation. Only
 * departures from the default need a row: both readers fill in "not allowed" with an empty note
 * where none is stored, and require_autonomy relies on that to refuse.
 */
#include "autonomy/autonomy.h"

#include <algorithm>

#include "autonomy/sql.h"
#include "util/clock.h"
#include "util/text.h"

namespace orvane::service {

namespace {

constexpr std::size_t kNoteLimit = 2000;

}  // namespace

bool is_autonomy_operation(const std::string& operation) {
  return std::find(kAutonomyOperations.begin(), kAutonomyOperations.end(), operation) !=
         kAutonomyOperations.end();
}

std::vector<AutonomyRule> autonomy_rules(Database& db, const std::string& account_id) {
  std::vector<AutonomyRule> out;
  // The defaults go in first, which fixes the order and guarantees an entry for each operation;
  // stored rows then overwrite their match, and a row with an unlisted name is ignored.
  for (const char* op : kAutonomyOperations) out.push_back({op, false, ""});
  auto st = db.prepare(autonomy_sql::kRules);
  st.bind(1, account_id);
  while (st.step()) {
    const std::string op = st.text(0);
    for (auto& rule : out)
      if (rule.operation == op) rule = {op, st.integer(1) != 0, st.text(2)};
  }
  return out;
}

AutonomyRule autonomy_rule(Database& db, const std::string& account_id,
                           const std::string& operation) {
  auto st = db.prepare(autonomy_sql::kRule);
  st.bind_all(account_id, operation);
  if (!st.step()) return {operation, false, ""};
  return {operation, st.integer(0) != 0, st.text(1)};
}

Result<void> save_autonomy_rule(Database& db, const std::string& account_id,
                                const std::string& operation, const nlohmann::json& body) {
  if (!is_autonomy_operation(operation))
    return fail(400, format_message("Operação desconhecida: {0}.", {operation}));
  // The order matters: contains must come before [] because reading a missing key of a const json
  // object is undefined.
  const bool shaped = body.is_object() && body.contains("allowed") &&
                      body["allowed"].is_boolean() && body.contains("note") &&
                      body["note"].is_string();
  if (!shaped) return fail(400, "Informe allowed como booleano e note como texto.");
  const std::string note = body["note"].get<std::string>();
  // Counted in code points, so "ç" is one although it takes two bytes; exactly 2000 still pass.
  if (code_point_count(note) > kNoteLimit)
    return fail(400, "A orientação passa de 2000 caracteres.");
  db.run(autonomy_sql::kSave, account_id, operation, body["allowed"].get<bool>(), note, now_iso());
  return {};
}

Result<void> require_autonomy(Database& db, const std::string& account_id,
                              const std::string& operation) {
  // An unknown operation needs no check of its own: save_autonomy_rule never stores one, so the
  // default refuses it.
  if (autonomy_rule(db, account_id, operation).allowed) return {};
  return fail(403, format_message("As regras de autonomia não permitem a operação {0} por "
                                  "iniciativa própria do agente.",
                                  {operation}));
}

}  // namespace orvane::service

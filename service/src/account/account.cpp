/*
 * Loads an account row and applies partial profile edits to it. An edit starts from a copy of the
 * account passed in, checks and replaces the fields present in the body, and writes in one
 * statement at the end, so a refused field leaves the row untouched.
 */
#include "account/account.h"

#include "account/sql.h"
#include "util/clock.h"
#include "util/text.h"

namespace orvane::service {

nlohmann::json Account::to_json() const {
  return {{"id", id}, {"name", name}, {"email", email}, {"locale", locale}, {"timezone", timezone}};
}

std::optional<Account> load_account(Database& db, const std::string& id) {
  auto st = db.prepare(account_sql::kLoad);
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  // The columns fill the struct by position. All five are strings, so reordering the SELECT or the
  // members would still compile and silently swap values.
  return Account{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)};
}

Result<Account> update_profile(Database& db, const Account& current, const nlohmann::json& b) {
  for (const auto& [key, _] : b.items()) {
    if (key == "email") return fail(403, "A mudança de e-mail exige uma revisão administrativa.");
    if (key != "name" && key != "timezone" && key != "locale")
      return fail(400, "Informe somente nome, fuso e idioma.");
  }
  Account next = current;
  if (b.contains("name")) {
    if (!b["name"].is_string()) return fail(400, "Nome deve ter entre 1 e 100 caracteres.");
    next.name = trim(b["name"].get<std::string>());
    const auto length = code_point_count(next.name);
    if (length < 1 || length > 100) return fail(400, "Nome deve ter entre 1 e 100 caracteres.");
  }
  if (b.contains("timezone")) {
    if (!b["timezone"].is_string()) return fail(400, "Fuso inválido.");
    next.timezone = trim(b["timezone"].get<std::string>());
    if (!is_known_time_zone(next.timezone)) return fail(400, "Fuso inválido.");
  }
  if (b.contains("locale")) {
    if (!b["locale"].is_string() || (b["locale"] != "en" && b["locale"] != "pt-BR"))
      return fail(400, "Idioma não suportado.");
    next.locale = b["locale"];
  }
  // Name, timezone and locale are written together, so fields missing from the body are saved as
  // `current` holds them.
  db.run(account_sql::kUpdateProfile, next.name, next.timezone, next.locale, now_iso(), next.id);
  return next;
}

}  // namespace orvane::service

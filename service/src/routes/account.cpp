// The signed-in account: read and edit the profile.
#include "routes/routes.h"
#include "util/clock.h"
#include "util/text.h"

namespace orvane::service {

namespace {

Result<json> me(Context& ctx) { return json{{"account", ctx.account->to_json()}}; }

// Changes are collected in a copy of the account and written by one statement after all checks, so
// a request with one bad field changes nothing. Fields that are absent keep their value.
Result<json> update_me(Context& ctx) {
  const json& b = ctx.body;
  // Keys are checked before any value is read, and one unknown key refuses the whole request.
  for (const auto& [key, _] : b.items()) {
    if (key == "email") return fail(403, "A mudança de e-mail exige uma revisão administrativa.");
    if (key != "name" && key != "timezone" && key != "locale")
      return fail(400, "Informe somente nome, fuso e idioma.");
  }
  Account next = *ctx.account;
  if (b.contains("name")) {
    if (!b["name"].is_string()) return fail(400, "Nome deve ter entre 1 e 100 caracteres.");
    next.name = trim(b["name"].get<std::string>());
    // Counted in code points after trimming: "José" is 4 long though it takes 5 bytes in UTF-8,
    // and a name of blanks is 0 long and refused.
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
  // Writes all three columns whatever was sent, as the copy still holds the old values of the
  // others.
  ctx.db.run("UPDATE accounts SET name = ?, timezone = ?, locale = ?, updated_at = ? WHERE id = ?",
             next.name, next.timezone, next.locale, now_iso(), next.id);
  return json{{"account", next.to_json()}};
}

}  // namespace

void register_account_routes(App& app) {
  app.route("GET", "/api/me", Scope::Session, me);
  app.route("PATCH", "/api/me", Scope::Account, update_me);
}

}  // namespace orvane::service

/*
 * Manages an account's credentials: API keys, which are created, rotated, revoked, deleted and
 * looked up here, and OAuth connections, which share the same insert path. A key's token is
 * generated here, hashed with SHA-256 for the database, and handed back in plain form only in the
 * IssuedKey result. Lookup by token hashes what was presented and searches for that hash. Request
 * bodies pass through the name and permission checks before a key is generated or a row written.
 */
#include "agents/agents.h"

#include "agents/sql.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace orvane::service {

namespace {

constexpr const char* kNotFound = "Credencial não encontrada ou já revogada.";

// Reads columns 0 to 9 by position, so each query whose rows end up here has to select them in
// this order.
Agent agent_row(const Statement& st) {
  Agent a;
  a.id = st.text(0);
  a.account_id = st.text(1);
  a.name = st.text(2);
  a.auth_type = st.text(3);
  // Only the exact text "write" grants writing; another stored value reads back as read-only.
  a.permissions.gtd_write = st.text(4) == "write";
  a.permissions.export_data = st.integer(5) != 0;
  a.permissions.import_data = st.integer(6) != 0;
  a.permissions.autonomy = st.integer(7) != 0;
  a.created_at = st.text(8);
  a.revoked_at = st.optional_text(9);
  return a;
}

// Binds the second parameter only when `b` is given: lookups by key hash or by id take one value,
// while the one in rotate_key also takes the account id.
std::optional<Agent> one(Database& db, const char* sql, const std::string& a,
                         const std::optional<std::string>& b = std::nullopt) {
  auto st = db.prepare(sql);
  st.bind(1, a);
  if (b) st.bind(2, *b);
  if (!st.step()) return std::nullopt;
  return agent_row(st);
}

std::string new_key() {
  return std::string(kApiKeyPrefix) + random_hex(32);
}

Result<std::string> credential_name(const nlohmann::json& body) {
  // `value()` throws on JSON that is not an object, so such a body becomes null here and ends in
  // the same 400 as a missing name.
  const nlohmann::json name = body.is_object() ? body.value("name", nlohmann::json()) : nullptr;
  const std::string trimmed = name.is_string() ? trim(name.get<std::string>()) : "";
  if (trimmed.empty()) return fail(400, "Informe um nome para a credencial.");
  if (code_point_count(trimmed) > 100) return fail(400, "Nome acima de 100 caracteres.");
  return trimmed;
}

// create_key passes a key hash and no client id; create_connection does the reverse. The returned
// Agent is assembled from the values written, not read back.
Agent insert(Database& db, const std::string& account_id, const std::string& name,
             const std::string& auth_type, const Permissions& p,
             const std::optional<std::string>& key_hash,
             const std::optional<std::string>& client_id) {
  Agent a{new_id(), account_id, name, auth_type, p, now_iso(), std::nullopt};
  db.run(agents_sql::kInsert, a.id, account_id, name, auth_type, p.gtd_write ? "write" : "read",
         p.export_data, p.import_data, p.autonomy, key_hash, client_id, a.created_at);
  return a;
}

}  // namespace

nlohmann::json Agent::to_json() const {
  return {{"id", id},
          {"name", name},
          {"auth_type", auth_type},
          {"permissions", permissions_json(permissions)},
          {"created_at", created_at},
          {"revoked_at", revoked_at ? nlohmann::json(*revoked_at) : nlohmann::json()}};
}

nlohmann::json permissions_json(const Permissions& p) {
  return {{"gtd", p.gtd_write ? "write" : "read"},
          {"export", p.export_data},
          {"import", p.import_data},
          {"autonomy", p.autonomy}};
}

Result<Permissions> parse_permissions(const nlohmann::json& value) {
  Permissions p;
  // Absent or null permissions are accepted and give the defaults of Permissions.
  if (value.is_null()) return p;
  if (!value.is_object()) return fail(400, "Permissões inválidas.");
  // Keys can come in any order, so the rule tying import to write access waits until the loop
  // ends. For example, {"import": true, "gtd": "read"} passes each check in the loop and is then
  // refused.
  for (const auto& [key, v] : value.items()) {
    if (key == "gtd") {
      if (v != "read" && v != "write") return fail(400, "Permissões inválidas.");
      p.gtd_write = v == "write";
    } else if (key == "export" || key == "import" || key == "autonomy") {
      if (!v.is_boolean()) return fail(400, "Permissões inválidas.");
      (key == "export"   ? p.export_data
       : key == "import" ? p.import_data
                         : p.autonomy) = v.get<bool>();
    } else {
      return fail(400, "Permissões inválidas.");
    }
  }
  // Importing writes items: a read-only key with import would be a contradiction.
  if (p.import_data && !p.gtd_write) return fail(400, "Permissões inválidas.");
  return p;
}

std::vector<Agent> list_agents(Database& db, const std::string& account_id) {
  std::vector<Agent> out;
  auto st = db.prepare(agents_sql::kList);
  st.bind(1, account_id);
  while (st.step()) out.push_back(agent_row(st));
  return out;
}

Result<IssuedKey> create_key(Database& db, const std::string& account_id,
                             const nlohmann::json& body) {
  const std::string name = TRY(credential_name(body));
  const Permissions p = TRY(parse_permissions(
      body.is_object() ? body.value("permissions", nlohmann::json()) : nlohmann::json()));
  std::string token = new_key();
  // Only the hash goes to the database, so the token cannot be read back later; a lost key has to
  // be rotated.
  Agent a = insert(db, account_id, name, "api_key", p, sha256_hex(token), std::nullopt);
  return IssuedKey{std::move(a), std::move(token)};
}

Result<IssuedKey> rotate_key(Database& db, const std::string& account_id, const std::string& id) {
  std::string token = new_key();
  db.run(agents_sql::kSetKey, sha256_hex(token), id, account_id);
  // The change count belongs to the latest write, so it must be read before another write runs.
  // Zero means that no row matched this id and account.
  if (db.changes() == 0) return fail(404, kNotFound);
  auto a = one(db, agents_sql::kOne, id, account_id);
  if (!a) return fail(404, kNotFound);
  return IssuedKey{std::move(*a), std::move(token)};
}

Result<void> revoke_agent(Database& db, const std::string& account_id, const std::string& id) {
  db.run(agents_sql::kRevoke, now_iso(), id, account_id);
  if (db.changes() == 0) return fail(404, kNotFound);
  return {};
}

Result<void> delete_key(Database& db, const std::string& account_id, const std::string& id) {
  db.run(agents_sql::kDelete, id, account_id);
  if (db.changes() == 0) return fail(404, kNotFound);
  return {};
}

std::optional<Agent> agent_by_key(Database& db, const std::string& token) {
  // Tokens without the key prefix are turned away before hashing or querying.
  if (token.rfind(kApiKeyPrefix, 0) != 0) return std::nullopt;
  return one(db, agents_sql::kByKey, sha256_hex(token));
}

std::optional<Agent> active_agent(Database& db, const std::string& id) {
  return one(db, agents_sql::kById, id);
}

// Name and permissions are stored as given, so the caller must have checked them already.
Agent create_connection(Database& db, const std::string& account_id, const std::string& name,
                        const std::string& client_id, const Permissions& permissions) {
  return insert(db, account_id, name, "oauth", permissions, std::nullopt, client_id);
}

}  // namespace orvane::service

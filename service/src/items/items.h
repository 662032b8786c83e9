#pragma once
// Items of one account: reading records with their expansions, creating, editing
// fields, and writing the history every change leaves behind.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "items/item.h"
#include "items/item_json.h"
#include "store/database.h"
#include "util/error.h"

namespace orvane::service {

using nlohmann::json;

// Who acts and for which account; every item query is limited to that account.
struct Actor {
  std::string account_id;
  std::string name;
  std::string timezone;
};

// The text form of a field value as history stores it (null stays null).
std::optional<std::string> value_text(const json& v);

// What a stale or missing revision answers, per kind of record.
struct RevisionMessages {
  // 400 when the body has no revision; empty: a missing revision is stale too (409).
  std::string missing;
  std::string stale;  // 409, with the current revision in the details
};
inline const RevisionMessages kItemRevision{
    "", "O registro foi alterado por outra pessoa ou agente. Recarregue antes de salvar."};
// The one check that a change was made against the current version of a record.
Result<void> require_revision(const json& body, Revision current, const RevisionMessages& m);

class Items {
 public:
  Items(Database& db, Actor actor) : db_(db), actor_(std::move(actor)) {}

  // The bare record (404 "Registro {0} não encontrado." when not in this account).
  Result<Item> load(const std::string& id);
  // The record with every expansion the item page reads, as JSON text.
  Result<std::string> read_full(const std::string& id);
  // What list rows show: people with names, blocked, a project's next action, a
  // person's counts; a few queries for the whole page.
  std::vector<RowExtras> row_extras(const std::vector<Item>& items);
  // Reads every row of a statement over item columns, at most `limit` (has_more tells
  // whether another followed), and writes them as a JSON array with their extras.
  std::string rows_json(Statement& st, int limit, bool& has_more);

  // `note` goes on the creation entry of the history (for example where it came from).
  Result<Item> create(const json& body, const std::optional<std::string>& note = std::nullopt);
  Result<Item> patch(const std::string& id, const json& body);

  std::string add_event(const std::string& item_id, const std::string& kind,
                        const std::optional<std::string>& field,
                        const std::optional<std::string>& from,
                        const std::optional<std::string>& to,
                        const std::optional<std::string>& note);
  // New revision, updated_at and updated_by after an accepted change.
  void touch(const std::string& item_id);
  void set_status(const Item& item, const std::string& status, const std::string& note);
  // Back to revision 1: links made while creating count as part of the creation.
  void reset_revision(const std::string& item_id);

  std::vector<ItemRef> blockers(const std::string& id);
  bool is_blocked(const std::string& id);

  // How many links were new (an existing person and role is left as it is).
  Result<int> link_people(const std::string& item_id, const json& people, bool record);
  Result<json> add_relation(const Item& from, const std::string& to_id, const std::string& kind);

  // Date-valued inputs: "YYYY-MM-DD" or null.
  static Result<std::optional<std::string>> date_value(const std::string& field, const json& v);
  static Result<std::optional<std::string>> timestamp_value(const std::string& field,
                                                            const json& v);
  Result<std::optional<std::string>> reference_value(const std::string& field, const json& v);

  const Actor& actor() const { return actor_; }
  Database& db() { return db_; }
  std::string today() const;

 private:
  Database& db_;
  Actor actor_;
};

}  // namespace orvane::service

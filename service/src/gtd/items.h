#pragma once
// Items of one account: reading records with their expansions, creating, editing
// fields, and writing the history every change leaves behind.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

class Items {
 public:
  Items(Database& db, Actor actor) : db_(db), actor_(std::move(actor)) {}

  // The bare record (404 "Registro {0} não encontrado." when not in this account).
  Result<json> load(const std::string& id);
  // The record with every expansion the item page reads.
  Result<json> read_full(const std::string& id);
  // Adds what list rows show: people with names, blocked, a project's next action,
  // a person's counts.
  void decorate(std::vector<json>& items);
  // A list page straight from the statement (item columns, at most `limit` rows read;
  // has_more tells whether another row followed): the JSON array text that dumping the
  // decorated records gives, without building them.
  std::string rows_json(Statement& st, int limit, bool& has_more);

  // `note` goes on the creation entry of the history (for example where it came from).
  Result<json> create(const json& body, const std::optional<std::string>& note = std::nullopt);
  Result<json> patch(const std::string& id, const json& body);

  std::string add_event(const std::string& item_id, const std::string& kind,
                        const std::optional<std::string>& field,
                        const std::optional<std::string>& from,
                        const std::optional<std::string>& to,
                        const std::optional<std::string>& note);
  // New revision, updated_at and updated_by after an accepted change.
  void touch(const std::string& item_id);
  // Sets one column (a name from our own list, never from the request) and records it.
  void set_status(const json& item, const std::string& status, const std::string& note);

  std::vector<json> blockers(const std::string& id);
  bool is_blocked(const std::string& id);

  // How many links were new (an existing person and role is left as it is).
  Result<int> link_people(const std::string& item_id, const json& people, bool record);
  Result<json> add_relation(const json& from, const std::string& to_id, const std::string& kind);

  // Date-valued inputs: "YYYY-MM-DD" or null.
  static Result<std::optional<std::string>> date_value(const std::string& field, const json& v);
  static Result<std::optional<std::string>> timestamp_value(const std::string& field,
                                                            const json& v);
  Result<std::optional<std::string>> reference_value(const std::string& field, const json& v);

  const Actor& actor() const { return actor_; }
  Database& db() { return db_; }
  std::string today() const;

 private:
  struct RowKey {
    std::string id, type, status;
  };
  struct RowExtras;
  RowExtras row_extras(const std::vector<RowKey>& rows);

  Database& db_;
  Actor actor_;
};

// Column list shared by every item query; item_from_row reads it back.
extern const char* const kItemColumns;
json item_from_row(const Statement& st);
// The names of kItemColumns, in order, and the position of one of them.
const std::vector<std::string>& item_column_names();
int column_index(const std::string& name);
json summary_of(const json& item);  // {id, title, status, type}

}  // namespace orvane::service

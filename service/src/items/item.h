#pragma once
// An item record as stored: the one list of its columns, the typed struct built from
// it, and the small value types the rules pass around.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"

namespace orvane::service {

// Every column of an item, in the order queries select them: name and kind. This is
// the only place the columns are listed; the struct, the SQL column list, the row
// reader and the JSON writer are all made from it.
// clang-format off
#define ORVANE_ITEM_COLUMNS(X)                                                          \
  X(id, Text) X(type, Text) X(subtype, OptText) X(title, Text) X(content, Text)          \
  X(status, Text) X(tags, Tags) X(revision, Rev) X(due_date, OptText)                    \
  X(follow_up_date, OptText) X(review_date, OptText) X(focus_date, OptText)              \
  X(waiting_since, OptText) X(happens_at, OptText) X(completed_at, OptText)              \
  X(period, OptText) X(snapshot, Json) X(project_id, OptText) X(goal_id, OptText)        \
  X(needs_review, Flag) X(review_note, OptText) X(outcome, OptText)                      \
  X(definition_of_done, OptText) X(source_url, OptText) X(source_ref, OptText)           \
  X(source_kind, OptText) X(origin_id, OptText) X(created_at, Text) X(updated_at, Text) \
  X(created_by, OptText) X(updated_by, OptText)
// clang-format on

// The version a client edits against; every accepted change makes a new one.
struct Revision {
  std::int64_t value = 1;
  bool operator==(const Revision&) const = default;
};

namespace item_column {
using Text = std::string;
using OptText = std::optional<std::string>;
using Tags = std::string;  // the stored JSON array text
using Rev = Revision;
using Flag = bool;
using Json = std::optional<std::string>;  // stored JSON text (or plain text from old rows)
}  // namespace item_column

struct Item {
#define ORVANE_ITEM_MEMBER(name, kind) item_column::kind name{};
  ORVANE_ITEM_COLUMNS(ORVANE_ITEM_MEMBER)
#undef ORVANE_ITEM_MEMBER
  // Kept counts of its people and its dependencies (not part of the record a client
  // sees); -1 when the item was not read from the table, so nothing is assumed.
  std::int64_t linked_people = -1;
  std::int64_t dependencies = -1;

  // A field as history stores it ("true"/"false", a tag list as JSON text, null as none).
  std::optional<std::string> field_text(std::string_view name) const;
  std::vector<std::string> tag_list() const;
  bool closed() const;
};

// {id, title, status} of another item, as rows and pages show links to it.
struct ItemRef {
  std::string id, title, status;
};

// "i.id, i.type, …": the select list every item query uses; read_item reads it back.
const std::string& item_columns();
// "SELECT <item columns>" followed by `rest` (which names the items table `i`).
std::string select_items(std::string_view rest);
std::size_t item_column_count();
Item read_item(const Statement& st);

}  // namespace orvane::service

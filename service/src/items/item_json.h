#pragma once
// The one writer of item records as JSON: list rows, the item page, the people pages
// and the answers of changes all go through write_item, keys in name order.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "items/item.h"

namespace orvane::service {

// What list rows show besides the record's own columns.
struct RowExtras {
  struct Person {
    std::string person_id, name, role;
  };
  struct Counts {
    std::int64_t waiting = 0, agenda = 0;
  };
  std::vector<Person> people;
  bool blocked = false;
  // Projects only: their next action, or none (written as null).
  std::optional<std::optional<ItemRef>> next_action;
  // People only.
  std::optional<Counts> counts;
};

// A key the item page adds, with its value already written as JSON.
struct Expansion {
  std::string_view name;
  std::string json;
};

// Writes one record; without extras, the bare record. `more` must be sorted by name.
void write_item(std::string& out, const Item& item, const RowExtras* extras,
                std::span<const Expansion> more = {});
// A JSON array of records with their extras (one per item, same order).
std::string items_json(const std::vector<Item>& items, const std::vector<RowExtras>& extras);
std::string item_json(const Item& item, const RowExtras* extras = nullptr);

}  // namespace orvane::service

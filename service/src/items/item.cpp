/*
 * Expands the column list into the SELECT list, the row reader and the lookup of a field by name.
 * The overloads of text_of and read_column are chosen by the C++ type of each member. Rows are
 * read by position, so a query must start with the list from item_columns, whose last two entries
 * are the link counts.
 */
#include "items/item.h"

#include <nlohmann/json.hpp>

#include "items/vocabulary.h"

namespace orvane::service {

namespace {

std::optional<std::string> text_of(const std::string& v) {
  return v;
}
std::optional<std::string> text_of(const std::optional<std::string>& v) {
  return v;
}
std::optional<std::string> text_of(const Revision& v) {
  return std::to_string(v.value);
}
std::optional<std::string> text_of(bool v) {
  return v ? "true" : "false";
}

void read_column(const Statement& st, int c, std::string& out) {
  out = st.text(c);
}
void read_column(const Statement& st, int c, std::optional<std::string>& out) {
  out = st.optional_text(c);
}
void read_column(const Statement& st, int c, Revision& out) {
  out.value = st.integer(c);
}
void read_column(const Statement& st, int c, bool& out) {
  out = st.integer(c) != 0;
}

}  // namespace

const std::string& item_columns() {
  static const std::string list = [] {
    std::string s;
#define ORVANE_ITEM_SELECT(name, kind) s += (s.empty() ? "i." : ", i.") + std::string(#name);
    ORVANE_ITEM_COLUMNS(ORVANE_ITEM_SELECT)
#undef ORVANE_ITEM_SELECT
    return s + ", i.linked_people, i.dependencies";
  }();
  return list;
}

// `rest` must begin with its own space or comma, because nothing is put between the last column
// and it.
std::string select_items(std::string_view rest) {
  return "SELECT " + item_columns() + std::string(rest);
}

// Also the index of the first column a query adds after the item's own.
std::size_t item_column_count() {
  std::size_t n = 0;
#define ORVANE_ITEM_COUNT(name, kind) ++n;
  ORVANE_ITEM_COLUMNS(ORVANE_ITEM_COUNT)
#undef ORVANE_ITEM_COUNT
  return n + 2;  // the kept link counts
}

Item read_item(const Statement& st) {
  Item item;
  int c = 0;
#define ORVANE_ITEM_READ(name, kind) read_column(st, c++, item.name);
  ORVANE_ITEM_COLUMNS(ORVANE_ITEM_READ)
#undef ORVANE_ITEM_READ
  item.linked_people = st.integer(c++);
  item.dependencies = st.integer(c++);
  return item;
}

// None means either an empty field or an unknown name. The tags case must come before the expanded
// list, which would return the stored text unchanged.
std::optional<std::string> Item::field_text(std::string_view name) const {
  if (name == "tags") {
    // The canonical text of the list, whatever spacing the stored text has.
    return nlohmann::json(tag_list()).dump();
  }
#define ORVANE_ITEM_FIELD(column, kind) \
  if (name == #column) return text_of(column);
  ORVANE_ITEM_COLUMNS(ORVANE_ITEM_FIELD)
#undef ORVANE_ITEM_FIELD
  return std::nullopt;
}

// Text that does not parse gives a discarded value instead of an exception, and so an empty list.
// Elements that are not strings are kept as JSON text: 5 becomes "5".
std::vector<std::string> Item::tag_list() const {
  std::vector<std::string> out;
  auto parsed = nlohmann::json::parse(tags, nullptr, false);
  if (!parsed.is_array()) return out;
  for (const auto& t : parsed) out.push_back(t.is_string() ? t.get<std::string>() : t.dump());
  return out;
}

bool Item::closed() const {
  return is_closed_status(status);
}

}  // namespace orvane::service

/*
 * Turns item records into JSON text by appending to a caller's string, without building a JSON
 * tree of the whole record. A sorted table, built once, names each possible key and says whether
 * an item column or the row extras supply its value. write_item walks that table, skips keys whose
 * extras are absent, and merges in the caller's ready-made expansions by name. That merge needs
 * both lists in the same byte order. The array and single-record functions add only the framing
 * around it.
 */
#include "items/item_json.h"

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "util/json_text.h"

namespace orvane::service {

namespace {

using nlohmann::json;

// The macro in fields() calls write_value with whatever type the column has, so a column of a new
// type needs an overload here.
void write_value(JsonText& w, const std::string& v) {
  w.string(v);
}
void write_value(JsonText& w, const std::optional<std::string>& v) {
  if (v)
    w.string(*v);
  else
    w.null();
}
void write_value(JsonText& w, const Revision& v) {
  w.integer(v.value);
}
void write_value(JsonText& w, bool v) {
  w.boolean(v);
}

// Parsing with exceptions off gives a discarded value for bad text, which is not an array and so
// ends as []. Re-dumping also drops any spacing in the stored text.
void write_tags(std::string& out, const std::string& stored) {
  // Anything but a stored array reads as no tags.
  json parsed = json::parse(stored, nullptr, false);
  if (parsed.is_array())
    out += parsed.dump(-1, ' ', false, json::error_handler_t::replace);
  else
    out += "[]";
}

// Three outcomes: no value gives null, valid JSON is embedded as JSON, and other text becomes a
// JSON string. For example, {"a": 1} goes out as {"a":1}, while plain abc goes out as "abc".
void write_stored_json(std::string& out, const std::optional<std::string>& stored) {
  JsonText w(out);
  if (!stored) return w.null();
  json parsed = json::parse(*stored, nullptr, false);
  if (parsed.is_discarded())
    w.string(*stored);
  else
    out += parsed.dump(-1, ' ', false, json::error_handler_t::replace);
}

enum class Extra { None, People, Blocked, NextAction, WaitingCount, AgendaCount };

struct Field {
  std::string_view name;
  Extra extra;
  void (*write)(std::string&, const Item&);
};

// Every key a record can have, in name order (the order a JSON object dumps them).
const std::vector<Field>& fields() {
  // Built on first use and then shared. The names are views of string literals, so they stay valid
  // for the whole run.
  static const std::vector<Field> all = [] {
    std::vector<Field> v;
// The kind is compared as text at compile time. This lambda is not a template, so the branches not
// taken must still compile: write_value has to accept item.column even for Tags and Json columns.
// Those two kinds read item.tags and item.snapshot directly, whatever the column is called.
#define ORVANE_ITEM_WRITER(column, kind)                                      \
  v.push_back({#column, Extra::None, [](std::string& out, const Item& item) { \
                 if constexpr (std::string_view(#kind) == "Tags")             \
                   write_tags(out, item.tags);                                \
                 else if constexpr (std::string_view(#kind) == "Json")        \
                   write_stored_json(out, item.snapshot);                     \
                 else {                                                       \
                   JsonText w(out);                                           \
                   write_value(w, item.column);                               \
                 }                                                            \
               }});
    ORVANE_ITEM_COLUMNS(ORVANE_ITEM_WRITER)
#undef ORVANE_ITEM_WRITER
    v.push_back({"people", Extra::People, nullptr});
    v.push_back({"blocked", Extra::Blocked, nullptr});
    v.push_back({"next_action", Extra::NextAction, nullptr});
    v.push_back({"waiting_count", Extra::WaitingCount, nullptr});
    v.push_back({"agenda_count", Extra::AgendaCount, nullptr});
    // write_item's merge relies on this order; an unsorted table would put expansions in the wrong
    // place.
    std::sort(v.begin(), v.end(), [](const Field& a, const Field& b) { return a.name < b.name; });
    return v;
  }();
  return all;
}

// Call only after present() has said yes for the same extra: next_action and counts are
// dereferenced here without a test.
void write_extra(std::string& out, Extra extra, const RowExtras& x) {
  JsonText w(out);
  switch (extra) {
    case Extra::People: {
      out += '[';
      bool first = true;
      for (const auto& p : x.people) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        w.string(p.name);
        out += ",\"person_id\":";
        w.string(p.person_id);
        out += ",\"role\":";
        w.string(p.role);
        out += '}';
      }
      out += ']';
      break;
    }
    case Extra::Blocked:
      w.boolean(x.blocked);
      break;
    case Extra::NextAction:
      // The outer optional says whether the key exists at all, the inner one whether there is an
      // action to show.
      if (!*x.next_action) {
        w.null();
      } else {
        out += "{\"id\":";
        w.string((*x.next_action)->id);
        out += ",\"title\":";
        w.string((*x.next_action)->title);
        out += '}';
      }
      break;
    case Extra::WaitingCount:
      w.integer(x.counts->waiting);
      break;
    case Extra::AgendaCount:
      w.integer(x.counts->agenda);
      break;
    case Extra::None:
      break;
  }
}

// Without extras only the item's own columns remain, which is how a bare record is written.
bool present(Extra extra, const RowExtras* x) {
  switch (extra) {
    case Extra::None:
      return true;
    case Extra::People:
    case Extra::Blocked:
      return x != nullptr;
    case Extra::NextAction:
      return x && x->next_action.has_value();
    case Extra::WaitingCount:
    case Extra::AgendaCount:
      return x && x->counts.has_value();
  }
  return false;
}

}  // namespace

void write_item(std::string& out, const Item& item, const RowExtras* extras,
                std::span<const Expansion> more) {
  JsonText w(out);
  bool first = true;
  auto next_more = more.begin();
  // Writes pending expansions that sort before the given name; an empty name means all that are
  // left. With notes and project pending, a call for people writes notes and stops at project.
  auto flush_more = [&](std::string_view before) {
    while (next_more != more.end() && (before.empty() || next_more->name < before)) {
      w.key(next_more->name, first);
      out += next_more->json;
      ++next_more;
    }
  };
  out += '{';
  for (const Field& f : fields()) {
    if (!present(f.extra, extras)) continue;
    // When the names are equal, the expansion is not written yet: the row's field is skipped and
    // the next flush writes the expansion in its place.
    flush_more(f.name);
    // A key the page sets itself (blocked, from its blockers) wins over the row's.
    if (next_more != more.end() && next_more->name == f.name) continue;
    w.key(f.name, first);
    if (f.extra == Extra::None)
      f.write(out, item);
    else
      write_extra(out, f.extra, *extras);
  }
  flush_more({});
  out += '}';
}

std::string items_json(const std::vector<Item>& items, const std::vector<RowExtras>& extras) {
  std::string out;
  out.reserve(items.size() * 1024);  // about a row's size, to spare regrowing a page's text
  out += '[';
  for (std::size_t r = 0; r < items.size(); ++r) {
    if (r) out += ',';
    // A row beyond the end of extras is written as a bare record.
    write_item(out, items[r], r < extras.size() ? &extras[r] : nullptr);
  }
  out += ']';
  return out;
}

std::string item_json(const Item& item, const RowExtras* extras) {
  std::string out;
  write_item(out, item, extras);
  return out;
}

}  // namespace orvane::service

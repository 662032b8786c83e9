// The JSON export: a head, every item with its people links, notes and history, then
// the relations. Each side cursor walks in item order, so one pass writes it all.
#include <memory>
#include <optional>

#include "items/item.h"
#include "items/item_json.h"
#include "transfer/sql.h"
#include "transfer/transfer.h"
#include "util/clock.h"
#include "util/json_text.h"

namespace orvane::service {

namespace {

// About this much text per part: large enough that writing is cheap, small enough that
// the service holds little of the document at a time.
constexpr std::size_t kPartSize = 128 * 1024;

// Keeps SQL null apart from an empty string: the first becomes null, the second "".
void text_or_null(std::string& out, const Statement& st, int column) {
  if (st.is_null(column))
    out += "null";
  else
    append_json_string(out, st.text(column));
}

// A cursor over rows that start with the seq of their item, read alongside the items.
class SideRows {
 public:
  // Steps to the first row at once. From then on, while more_ is true, the statement stands on a
  // row that has not been consumed yet.
  SideRows(Database& db, const char* sql, const std::string& account_id)
      : st_(std::make_unique<Statement>(db, sql)) {
    st_->bind(1, account_id);
    more_ = st_->step();
  }
  // Writes the rows of the item `seq` as a JSON array through `row`.
  template <class WriteRow>
  void write_for(std::int64_t seq, std::string& out, WriteRow row) {
    out += '[';
    bool first = true;
    // Needs rows in ascending seq and calls with rising seq, since the cursor cannot go back. With
    // rows 4, 4, 7: seq 4 writes two and stops on 7, seq 5 writes [] and leaves 7 waiting, seq 7
    // writes it. Rows below seq are skipped.
    while (more_ && st_->integer(0) <= seq) {
      if (st_->integer(0) == seq) {
        if (!first) out += ',';
        first = false;
        row(out, *st_);
      }
      more_ = st_->step();
    }
    out += ']';
  }

 private:
  std::unique_ptr<Statement> st_;
  bool more_ = false;
};

// A resumable writer: each next() appends a part to `out`, and phase_ with the open cursors
// remembers where to go on. The parts are valid JSON only when joined, because arrays opened in
// one phase are closed in a later one.
class JsonExport {
 public:
  JsonExport(Database& db, ExportAccount account) : db_(db), account_(std::move(account)) {}

  bool next(std::string& out) {
    switch (phase_) {
      case Phase::Head:
        write_head(out);
        open_items();
        phase_ = Phase::Items;
        return true;
      case Phase::Items:
        // False means the item cursor ran out, perhaps after adding some items to `out`; the array
        // is then closed in the same part.
        if (write_items(out)) return true;
        out += "],\"relations\":[";
        relations_ = std::make_unique<Statement>(db_, transfer_sql::kExportRelations);
        relations_->bind(1, account_.id);
        phase_ = Phase::Relations;
        return true;
      case Phase::Relations:
        if (write_relations(out)) return true;
        out += "]}\n";
        phase_ = Phase::Done;
        // The last call appends the closing text and still returns false, so the caller has to
        // write `out` before it stops.
        return false;
      case Phase::Done:
        return false;
    }
    return false;
  }

 private:
  enum class Phase { Head, Items, Relations, Done };

  void write_head(std::string& out) {
    JsonText w(out);
    // `first` tracks commas for the outer object and `inner` for the account object, so the nested
    // keys do not disturb the outer ones.
    bool first = true;
    out += '{';
    w.key("format", first);
    w.string(kExportFormatName);
    w.key("version", first);
    w.integer(kExportFormatVersion);
    w.key("source", first);
    w.string(export_source(account_.id));
    w.key("exported_at", first);
    w.string(now_iso());
    w.key("account", first);
    bool inner = true;
    out += '{';
    w.key("name", inner);
    w.string(account_.name);
    w.key("locale", inner);
    w.string(account_.locale);
    w.key("timezone", inner);
    w.string(account_.timezone);
    out += '}';
    w.key("tags", first);
    out += '[';
    Statement tags(db_, transfer_sql::kExportTags);
    tags.bind(1, account_.id);
    for (bool any = false; tags.step(); any = true) {
      if (any) out += ',';
      w.string(tags.text(0));
    }
    out += ']';
    w.key("items", first);
    // Left open on purpose: next() closes this array once the items are exhausted.
    out += '[';
  }

  void open_items() {
    items_ = std::make_unique<Statement>(db_, select_items(transfer_sql::kExportItems));
    items_->bind(1, account_.id);
    people_.emplace(db_, transfer_sql::kExportPeople, account_.id);
    notes_.emplace(db_, transfer_sql::kExportNotes, account_.id);
    events_.emplace(db_, transfer_sql::kExportEvents, account_.id);
  }

  // True while items remain after this part.
  bool write_items(std::string& out) {
    // The seq is read from the column right after the item columns, so kExportItems has to select
    // it there.
    const int seq_column = static_cast<int>(item_column_count());
    // The size is checked between items, so an item is never split and a part can exceed kPartSize
    // by one item. The caller must empty `out` between calls: if it stayed full, the loop would
    // not run and true would come back forever.
    while (out.size() < kPartSize) {
      if (!items_->step()) return false;
      const Item item = read_item(*items_);
      const std::int64_t seq = items_->integer(seq_column);
      std::string history, notes, people;
      // Column 0 of a side row is the item's seq, used for matching, so the written fields start
      // at 1.
      events_->write_for(seq, history, [](std::string& o, const Statement& st) {
        o += "{\"id\":";
        append_json_string(o, st.text(1));
        o += ",\"kind\":";
        append_json_string(o, st.text(2));
        o += ",\"field\":";
        text_or_null(o, st, 3);
        o += ",\"from_value\":";
        text_or_null(o, st, 4);
        o += ",\"to_value\":";
        text_or_null(o, st, 5);
        o += ",\"note\":";
        text_or_null(o, st, 6);
        o += ",\"at\":";
        append_json_string(o, st.text(7));
        o += ",\"actor\":";
        text_or_null(o, st, 8);
        o += '}';
      });
      notes_->write_for(seq, notes, [](std::string& o, const Statement& st) {
        o += "{\"id\":";
        append_json_string(o, st.text(1));
        o += ",\"content\":";
        append_json_string(o, st.text(2));
        o += ",\"created_at\":";
        append_json_string(o, st.text(3));
        o += ",\"created_by\":";
        text_or_null(o, st, 4);
        o += ",\"updated_at\":";
        append_json_string(o, st.text(5));
        o += ",\"updated_by\":";
        text_or_null(o, st, 6);
        o += ",\"revision\":";
        o += std::to_string(st.integer(7));
        o += '}';
      });
      people_->write_for(seq, people, [](std::string& o, const Statement& st) {
        o += "{\"id\":";
        append_json_string(o, st.text(1));
        o += ",\"role\":";
        append_json_string(o, st.text(2));
        o += ",\"created_at\":";
        append_json_string(o, st.text(3));
        o += '}';
      });
      // The three strings already hold complete JSON arrays, "[]" for an item without rows.
      const Expansion more[] = {{"history", history}, {"notes", notes}, {"people", people}};
      if (!first_item_) out += ',';
      first_item_ = false;
      write_item(out, item, nullptr, more);
    }
    return true;
  }

  // Works like write_items: true when the part is full, false when the cursor has run out.
  bool write_relations(std::string& out) {
    while (out.size() < kPartSize) {
      if (!relations_->step()) return false;
      if (!first_relation_) out += ',';
      first_relation_ = false;
      out += "{\"id\":";
      append_json_string(out, relations_->text(0));
      out += ",\"from_id\":";
      append_json_string(out, relations_->text(1));
      out += ",\"to_id\":";
      append_json_string(out, relations_->text(2));
      out += ",\"kind\":";
      append_json_string(out, relations_->text(3));
      out += ",\"created_at\":";
      append_json_string(out, relations_->text(4));
      out += '}';
    }
    return true;
  }

  Database& db_;
  ExportAccount account_;
  Phase phase_ = Phase::Head;
  std::unique_ptr<Statement> items_, relations_;
  // Empty until open_items(), since building a SideRows already runs its query.
  std::optional<SideRows> people_, notes_, events_;
  // Kept across parts, so the comma between the last entry of one part and the first of the next
  // is not lost.
  bool first_item_ = true, first_relation_ = true;
};

}  // namespace

std::string export_source(const std::string& account_id) {
  return "orvane:" + account_id;
}

// Dated by the day in the account's own time zone.
std::string export_file_name(const ExportAccount& account, bool markdown) {
  return "orvane-export-" + today_in(account.timezone, now_ms()) + (markdown ? ".md" : ".json");
}

// Copies of the returned writer share one state, so each goes on where the last call stopped. The
// database is held by reference and must outlive them.
PartWriter json_export(Database& db, const ExportAccount& account) {
  auto state = std::make_shared<JsonExport>(db, account);
  return [state](std::string& out) { return state->next(out); };
}

}  // namespace orvane::service

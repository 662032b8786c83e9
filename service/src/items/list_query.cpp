#include "items/list_query.h"

#include <charconv>
#include <unordered_set>

#include "items/search_terms.h"
#include "items/sql.h"
#include "items/tags.h"
#include "items/vocabulary.h"
#include "store/search_sync.h"
#include "util/clock.h"
#include "util/text.h"

namespace orvane::service {

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    std::string part = trim(text.substr(pos, end - pos));
    if (!part.empty() && std::find(out.begin(), out.end(), part) == out.end()) out.push_back(part);
    pos = end + 1;
  }
  return out;
}

namespace {

constexpr int kDefaultLimit = 50;
constexpr int kMaxLimit = 1000;

std::optional<int> to_int(const std::string& s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

struct ListQuery {
  std::string sql;
  std::vector<Value> binds;
  int limit = kDefaultLimit;
  int offset = 0;
  bool empty_result = false;
  // Searches in relevance order: the FTS query, and `sql` reads candidates from a JSON
  // array of seqs (the first parameter) in that order instead of joining the index.
  std::optional<std::string> ranked_match;
};

void add_in(std::string& sql, std::vector<Value>& binds, const std::string& column,
            const std::vector<std::string>& values, bool negate = false) {
  sql += " AND " + column + (negate ? " NOT IN (" : " IN (");
  for (std::size_t i = 0; i < values.size(); ++i) {
    sql += i ? ",?" : "?";
    binds.emplace_back(values[i]);
  }
  sql += ")";
}

Result<ListQuery> build_list_query(const ListRequest& r, Items& items) {
  const Actor& actor = items.actor();
  ListQuery lq;
  std::string from = " FROM items i";
  std::string where = " WHERE i.account_id = ?";
  std::vector<Value> binds = {actor.account_id};
  std::optional<std::string> match;

  if (auto q = r.q; q && !trim(*q).empty()) {
    match = search_expression(items.db(), *q);
    if (match->empty()) {
      lq.empty_result = true;
      return lq;
    }
  }
  if (auto t = r.type; t && !t->empty()) {
    auto types = split_list(*t);
    for (const auto& type : types)
      if (!is_item_type(type)) return fail(400, "Filtro de tipo inválido.");
    if (!types.empty()) add_in(where, binds, "i.type", types);
  }
  bool status_given = false;
  if (auto s = r.status; s && !s->empty()) {
    auto statuses = split_list(*s);
    for (const auto& status : statuses)
      if (!is_item_status(status)) return fail(400, "Filtro de situação inválido.");
    if (!statuses.empty()) {
      add_in(where, binds, "i.status", statuses);
      status_given = true;
    }
  }
  std::string completion;
  if (auto c = r.completion; c && !c->empty()) {
    if (*c != "open" && *c != "closed" && *c != "all")
      return fail(400, "Filtro de situação inválido.");
    completion = *c;
  } else if (auto ic = r.include_closed; ic && (*ic == "1" || *ic == "true")) {
    completion = "all";
  } else {
    completion = status_given ? "all" : "open";
  }
  // Written out, not bound: the open-item indexes are for exactly this condition.
  if (completion == "open") where += " AND i.status NOT IN (" + closed_statuses_sql() + ")";
  if (completion == "closed") add_in(where, binds, "i.status", closed_statuses());

  if (auto t = r.tags; t && !t->empty()) {
    json parsed = json::parse(*t, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return fail(400, "Filtro de tags inválido.");
    std::vector<std::string> tags;
    for (const auto& tag : parsed) {
      if (!tag.is_string()) return fail(400, "Filtro de tags inválido.");
      std::string n = normalize_tag(tag.get<std::string>());
      if (!n.empty() && std::find(tags.begin(), tags.end(), n) == tags.end()) tags.push_back(n);
    }
    if (tags.size() > 200) return fail(400, "Filtro de tags inválido.");
    if (!tags.empty()) {
      where += " AND EXISTS (SELECT 1 FROM json_each(i.tags) jt WHERE jt.value IN (";
      for (std::size_t k = 0; k < tags.size(); ++k) {
        where += k ? ",?" : "?";
        binds.emplace_back(tags[k]);
      }
      where += "))";
    }
  }

  static const std::vector<std::string> date_fields = {
      "created_at",     "updated_at",  "completed_at", "due_date",
      "follow_up_date", "review_date", "focus_date",   "happens_at"};
  std::string date_field = "created_at";
  if (auto f = r.date_field; f && !f->empty()) {
    if (std::find(date_fields.begin(), date_fields.end(), *f) == date_fields.end())
      return fail(400, "Campo de data inválido.");
    date_field = *f;
  }
  auto bound = [&](const std::optional<std::string>& v, bool upper) -> Result<void> {
    if (!v || v->empty()) return {};
    if (!is_iso_date(*v)) return fail(400, "Use AAAA-MM-DD no filtro de data.");
    // The column name comes from the fixed list above.
    const std::string column = "i." + date_field;
    if (is_timestamp_field(date_field)) {
      const std::string edge = day_start_utc(upper ? next_day(*v) : *v, actor.timezone);
      where += " AND " + column + (upper ? " < ?" : " >= ?");
      binds.emplace_back(edge);
    } else {
      where += " AND " + column + (upper ? " <= ?" : " >= ?");
      binds.emplace_back(*v);
    }
    return {};
  };
  TRY_OK(bound(r.date_from, false));
  TRY_OK(bound(r.date_to, true));

  std::string order = r.order.value_or("");
  std::string dir = r.dir.value_or("");
  std::string column;
  if (order == "due")
    column = "i.due_date";
  else if (order == "follow_up")
    column = "i.follow_up_date";
  else if (order == "updated")
    column = "i.updated_at";
  else if (order == "created")
    column = "i.created_at";
  else if (order == "title")
    column = "i.title COLLATE pt";
  if (dir != "asc" && dir != "desc")
    dir = (order == "due" || order == "follow_up" || order == "title") ? "asc" : "desc";
  const std::string d = dir == "asc" ? " ASC" : " DESC";
  std::string order_by;
  if (!column.empty()) {
    // Items without the date come last either way.
    if (order == "due" || order == "follow_up")
      order_by = " ORDER BY (" + column + " IS NULL), " + column + d + ", i.seq" + d;
    else
      order_by = " ORDER BY " + column + d + ", i.seq" + d;
  } else if (match) {
    // Relevance: the candidates come from the index in ranked order (see ranked_seqs).
    lq.ranked_match = match;
    from = " FROM json_each(?) k JOIN items i ON i.seq = k.value";
    binds.insert(binds.begin(), Value(std::string()));
    order_by = " ORDER BY k.key";
  } else {
    order_by = " ORDER BY i.updated_at DESC, i.seq DESC";
  }

  if (auto l = r.limit; l && !l->empty()) {
    auto v = to_int(*l);
    if (!v || *v < 1) return fail(400, "Filtro de situação inválido.");
    lq.limit = std::min(*v, kMaxLimit);
  }
  if (auto o = r.offset; o && !o->empty()) {
    auto v = to_int(*o);
    if (!v || *v < 0) return fail(400, "Filtro de situação inválido.");
    lq.offset = *v;
  }
  if (match && !lq.ranked_match) {
    from += " JOIN items_fts f ON f.rowid = i.seq";
    where += " AND items_fts MATCH ?";
    binds.emplace_back(*match);
  }
  lq.sql = items_sql::with_columns(from + where + order_by + " LIMIT ? OFFSET ?");
  binds.emplace_back(static_cast<std::int64_t>(lq.limit + 1));
  binds.emplace_back(static_cast<std::int64_t>(lq.offset));
  lq.binds = std::move(binds);
  return lq;
}

// The first `count` candidates of a search, best first: items whose title holds every
// word, then the other matches, newest first within each. The index hands over each
// group in rowid order and stops at the limit, so the cost follows the page more than
// the number of matches. `complete` tells whether these are all the matches.
std::vector<std::int64_t> ranked_seqs(Database& db, const std::string& match, std::size_t count,
                                      bool& complete) {
  std::vector<std::int64_t> seqs;
  auto take = [&](const char* sql, const std::string& expression, std::size_t limit,
                  const std::unordered_set<std::int64_t>* skip) {
    auto st = db.prepare(sql);
    st.bind(1, expression);
    st.bind(2, static_cast<std::int64_t>(limit));
    std::size_t n = 0;
    while (st.step()) {
      ++n;
      const std::int64_t seq = st.integer(0);
      if (!skip || !skip->contains(seq)) seqs.push_back(seq);
    }
    return n;
  };
  const std::size_t titles = take(items_sql::kSearchTitles, match, count, nullptr);
  if (titles == count) {
    complete = false;
    return seqs;
  }
  // All the title matches are known: the rest is every match but those, which is
  // cheaper to ask the index for than matches "not in the title".
  const std::unordered_set<std::int64_t> in_title(seqs.begin(), seqs.end());
  const std::size_t limit = count;  // the title matches are among these, and skipped
  complete = take(items_sql::kSearchAll, match, limit, &in_title) < limit;
  return seqs;
}

std::string seq_array(const std::vector<std::int64_t>& seqs) {
  std::string out = "[";
  for (std::size_t k = 0; k < seqs.size(); ++k) {
    if (k) out += ',';
    out += std::to_string(seqs[k]);
  }
  return out + "]";
}

}  // namespace

Result<std::string> list_page(Items& items, const ListRequest& request) {
  ListQuery lq = TRY(build_list_query(request, items));
  if (lq.empty_result) return std::string("{\"has_more\":false,\"items\":[]}");
  Database& db = items.db();
  if (lq.ranked_match || lq.sql.find("items_fts") != std::string::npos)
    index_own_changes_before_search(db);
  auto st = db.prepare(lq.sql);
  auto bind_all = [&] {
    st.reset();
    for (std::size_t i = 0; i < lq.binds.size(); ++i) st.bind(static_cast<int>(i + 1), lq.binds[i]);
  };
  if (lq.ranked_match) {
    // Matches of other accounts or outside the filters drop out in the page query.
    // Checking each one costs a row read, so only a leading part of the ranking is
    // given, grown until it holds the whole page (offset, limit and one more) or is
    // all of it: the rows the page takes are then the same as from the full list.
    const std::size_t wanted = static_cast<std::size_t>(lq.offset) + lq.limit + 1;
    std::size_t given = std::max<std::size_t>(64, wanted * 2);
    for (;;) {
      bool complete = false;
      lq.binds[0] = seq_array(ranked_seqs(db, *lq.ranked_match, given, complete));
      bind_all();
      if (complete) break;
      int rows = 0;
      while (rows <= lq.limit && st.step()) ++rows;
      if (rows > lq.limit) {
        bind_all();
        break;
      }
      given *= 4;
    }
  } else {
    bind_all();
  }
  bool has_more = false;
  const std::string rows = items.rows_json(st, lq.limit, has_more);
  return std::string("{\"has_more\":") + (has_more ? "true" : "false") + ",\"items\":" + rows + "}";
}

Result<std::vector<std::string>> tags_in_use(Items& items, const std::optional<std::string>& type) {
  std::vector<std::string> types;
  if (type && !type->empty()) {
    types = split_list(*type);
    for (const auto& t : types)
      if (!is_item_type(t)) return fail(400, "Filtro de tipo inválido.");
  }
  auto st = items.db().prepare(items_sql::tags_in_use(types.size()));
  st.bind(1, items.actor().account_id);
  for (std::size_t i = 0; i < types.size(); ++i) st.bind(static_cast<int>(i + 2), types[i]);
  std::vector<std::string> tags;
  while (st.step()) tags.push_back(st.text(0));
  sort_tags(tags);
  return tags;
}

ItemCounts item_counts(Items& items) {
  auto st = items.db().prepare(items_sql::kCounts);
  st.bind(1, items.actor().account_id);
  st.step();
  return {st.integer(0), st.integer(1), st.integer(2)};
}

}  // namespace orvane::service

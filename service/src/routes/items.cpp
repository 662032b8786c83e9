// Item endpoints: list and search, read, create, edit, actions, links, notes, undo,
// tags and counts.
#include <charconv>

#include "gtd/item_actions.h"
#include "gtd/items.h"
#include "gtd/tags.h"
#include "gtd/vocabulary.h"
#include "routes/routes.h"
#include "routes/support.h"
#include "util/clock.h"
#include "util/text.h"

namespace orvane::service {

namespace {

constexpr int kDefaultLimit = 50;
// A larger limit in the request is lowered to this, not refused.
constexpr int kMaxLimit = 1000;

// Comma-separated values, without blanks or repeats.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // The position runs one past the end after the last part, which ends the loop; empty text makes
  // one pass and adds nothing. "a,,b,a" gives a and b, in the order first seen.
  while (pos <= text.size()) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    std::string part = trim(text.substr(pos, end - pos));
    if (!part.empty() && std::find(out.begin(), out.end(), part) == out.end()) out.push_back(part);
    pos = end + 1;
  }
  return out;
}

// The whole text must be the number: an empty text, "12a", " 12", "+5" and values beyond int give
// nothing. "-3" is accepted, so callers check the range themselves.
std::optional<int> to_int(const std::string& s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Turns what the user typed into an FTS5 query of quoted prefix terms, so that no
// operator syntax from the request reaches the query language.
std::string fts_query(const std::string& q) {
  // Control characters (a NUL byte among them, which ends an FTS5 string early) separate
  // words like spaces do.
  auto separates = [](char c) {
    // std::isspace is undefined for negative values, which a plain char holding a UTF-8 byte can
    // have.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || std::isspace(u);
  };
  std::string out;
  std::size_t pos = 0;
  while (pos < q.size()) {
    while (pos < q.size() && separates(q[pos])) ++pos;
    std::size_t end = pos;
    while (end < q.size() && !separates(q[end])) ++end;
    std::string word = q.substr(pos, end - pos);
    pos = end;
    // A word of punctuation alone would leave a term with nothing to search for, so it is skipped.
    // Bytes from 0x80 up count as letters, which keeps accented and non-Latin words.
    bool has_word_char = false;
    for (unsigned char c : word)
      if (std::isalnum(c) || c >= 0x80) has_word_char = true;
    if (!has_word_char) continue;
    std::string quoted = "\"";
    // A quote inside a quoted FTS5 string is written twice. The input plan "b becomes "plan"*
    // """b"*, and since FTS5 joins terms side by side with AND, an item must match both.
    for (char c : word) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"*";
    if (!out.empty()) out += ' ';
    out += quoted;
  }
  return out;
}

// What list_items needs to run one page. The placeholders in sql are unnumbered, so binds must
// stay in the order in which they appear in the text. When empty_result is set, sql is left blank
// and must not be run.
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

// Appends the condition and its values together, which keeps text and binds in step. The column
// goes into the SQL as it is, so it must come from the code and not from the request; the values
// are bound.
void add_in(std::string& sql, std::vector<Value>& binds, const std::string& column,
            const std::vector<std::string>& values, bool negate = false) {
  sql += " AND " + column + (negate ? " NOT IN (" : " IN (");
  for (std::size_t i = 0; i < values.size(); ++i) {
    sql += i ? ",?" : "?";
    binds.emplace_back(values[i]);
  }
  sql += ")";
}

// Turns the request's parameters into one statement. Conditions are appended to where and their
// values to binds in the same order, so a new filter must add both at the same point. An invalid
// filter ends the build with an error.
Result<ListQuery> build_list_query(const Context& ctx) {
  ListQuery lq;
  std::string from = " FROM items i";
  std::string where = " WHERE i.account_id = ?";
  std::vector<Value> binds = {ctx.account_id()};
  std::optional<std::string> match;

  // A blank search counts as no search. One with only punctuation did ask for something, so it
  // gives an empty page instead of the whole list.
  if (auto q = ctx.query("q"); q && !trim(*q).empty()) {
    match = fts_query(*q);
    if (match->empty()) {
      lq.empty_result = true;
      return lq;
    }
  }
  if (auto t = ctx.query("type"); t && !t->empty()) {
    auto types = split_list(*t);
    for (const auto& type : types)
      if (!is_item_type(type)) return fail(400, "Filtro de tipo inválido.");
    // A list such as "," holds no type after splitting and then filters nothing.
    if (!types.empty()) add_in(where, binds, "i.type", types);
  }
  // Set only when the request really names a status, because that changes the default for
  // completion below.
  bool status_given = false;
  if (auto s = ctx.query("status"); s && !s->empty()) {
    auto statuses = split_list(*s);
    for (const auto& status : statuses)
      if (!is_item_status(status)) return fail(400, "Filtro de situação inválido.");
    if (!statuses.empty()) {
      add_in(where, binds, "i.status", statuses);
      status_given = true;
    }
  }
  std::string completion;
  if (auto c = ctx.query("completion"); c && !c->empty()) {
    if (*c != "open" && *c != "closed" && *c != "all")
      return fail(400, "Filtro de situação inválido.");
    completion = *c;
  } else if (auto ic = ctx.query("include_closed"); ic && (*ic == "1" || *ic == "true")) {
    completion = "all";
  } else {
    // Without this, asking for a closed status alone would meet the default filter for open items
    // and find nothing. An explicit completion still takes precedence, and include_closed comes
    // second.
    completion = status_given ? "all" : "open";
  }
  if (completion == "open") add_in(where, binds, "i.status", closed_statuses(), true);
  if (completion == "closed") add_in(where, binds, "i.status", closed_statuses());

  if (auto t = ctx.query("tags"); t && !t->empty()) {
    // Tags come as a JSON array and not separated by commas. Parsing gives a discarded value on
    // bad input instead of throwing.
    json parsed = json::parse(*t, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return fail(400, "Filtro de tags inválido.");
    std::vector<std::string> tags;
    for (const auto& tag : parsed) {
      if (!tag.is_string()) return fail(400, "Filtro de tags inválido.");
      // Normalizing comes before the comparison, so spellings that normalize alike take one
      // placeholder and count once towards the 200.
      std::string n = normalize_tag(tag.get<std::string>());
      if (!n.empty() && std::find(tags.begin(), tags.end(), n) == tags.end()) tags.push_back(n);
    }
    if (tags.size() > 200) return fail(400, "Filtro de tags inválido.");
    // An item needs just one of the tags. EXISTS keeps it a single row even when several match,
    // where a join would repeat it.
    if (!tags.empty()) {
      where += " AND EXISTS (SELECT 1 FROM json_each(i.tags) jt WHERE jt.value IN (";
      for (std::size_t k = 0; k < tags.size(); ++k) {
        where += k ? ",?" : "?";
        binds.emplace_back(tags[k]);
      }
      where += "))";
    }
  }

  // The names a request may choose from, which is what allows the chosen one to be put into the
  // SQL text. A field added here must also be classed correctly by is_timestamp_field, as that
  // decides how its bounds are compared.
  static const std::vector<std::string> date_fields = {
      "created_at",     "updated_at",  "completed_at", "due_date",
      "follow_up_date", "review_date", "focus_date",   "happens_at"};
  std::string date_field = "created_at";
  if (auto f = ctx.query("date_field"); f && !f->empty()) {
    if (std::find(date_fields.begin(), date_fields.end(), *f) == date_fields.end())
      return fail(400, "Campo de data inválido.");
    date_field = *f;
  }
  // Adds one end of the date range, with both days included. For a timestamp, a date_to of the 5th
  // becomes "before the start of the 6th" in the account's time zone, expressed in UTC; for a
  // plain date it is simply "up to the 5th". An absent or empty parameter adds nothing.
  auto bound = [&](const char* name, bool upper) -> Result<void> {
    auto v = ctx.query(name);
    if (!v || v->empty()) return {};
    if (!is_iso_date(*v)) return fail(400, "Use AAAA-MM-DD no filtro de data.");
    // The column name comes from the fixed list above.
    const std::string column = "i." + date_field;
    if (is_timestamp_field(date_field)) {
      const std::string edge =
          day_start_utc(upper ? next_day(*v) : *v, ctx.account->timezone);
      where += " AND " + column + (upper ? " < ?" : " >= ?");
      binds.emplace_back(edge);
    } else {
      where += " AND " + column + (upper ? " <= ?" : " >= ?");
      binds.emplace_back(*v);
    }
    return {};
  };
  // Must run after date_field is settled, since bound reads it by reference.
  TRY_OK(bound("date_from", false));
  TRY_OK(bound("date_to", true));

  std::string order = ctx.query("order").value_or("");
  std::string dir = ctx.query("dir").value_or("");
  // Stays empty for an unknown or missing order, which then means relevance for a search and
  // latest update otherwise.
  std::string column;
  if (order == "due") column = "i.due_date";
  else if (order == "follow_up") column = "i.follow_up_date";
  else if (order == "updated") column = "i.updated_at";
  else if (order == "created") column = "i.created_at";
  else if (order == "title") column = "i.title COLLATE pt";
  // Due dates, follow-ups and titles run upwards by default, the rest downwards, newest first.
  if (dir != "asc" && dir != "desc")
    dir = (order == "due" || order == "follow_up" || order == "title") ? "asc" : "desc";
  const std::string d = dir == "asc" ? " ASC" : " DESC";
  std::string order_by;
  // Each order ends in seq, which differs between items; with ties left open, pages fetched by
  // offset could repeat or skip an item.
  if (!column.empty()) {
    // Items without the date come last either way.
    if (order == "due" || order == "follow_up")
      order_by = " ORDER BY (" + column + " IS NULL), " + column + d + ", i.seq" + d;
    else
      order_by = " ORDER BY " + column + d + ", i.seq" + d;
  } else if (match) {
    // Relevance: the index ranks every match, which the route does first and alone
    // (see ranked_seqs); here the candidates come in that order, ties by newest.
    lq.ranked_match = match;
    from = " FROM json_each(?) k JOIN items i ON i.seq = k.value";
    // json_each(?) stands in FROM, ahead of the placeholders in WHERE, so its value must be first.
    // It is a blank for now; list_items writes the array of seqs into it before running the
    // statement. The array index is k.key, so ordering by it keeps the ranking.
    binds.insert(binds.begin(), Value(std::string()));
    order_by = " ORDER BY k.key";
  } else {
    order_by = " ORDER BY i.updated_at DESC, i.seq DESC";
  }

  if (auto l = ctx.query("limit"); l && !l->empty()) {
    auto v = to_int(*l);
    if (!v || *v < 1) return fail(400, "Filtro de situação inválido.");
    lq.limit = std::min(*v, kMaxLimit);
  }
  if (auto o = ctx.query("offset"); o && !o->empty()) {
    auto v = to_int(*o);
    if (!v || *v < 0) return fail(400, "Filtro de situação inválido.");
    lq.offset = *v;
  }
  // A search with an explicit order needs no ranking and joins the index directly. This condition
  // goes last in WHERE, so its value follows those of the filters and precedes limit and offset.
  if (match && !lq.ranked_match) {
    from += " JOIN items_fts f ON f.rowid = i.seq";
    where += " AND items_fts MATCH ?";
    binds.emplace_back(*match);
  }
  lq.sql = std::string("SELECT ") + kItemColumns + from + where + order_by + " LIMIT ? OFFSET ?";
  // One row more than the page shows, to tell whether another page follows.
  binds.emplace_back(static_cast<std::int64_t>(lq.limit + 1));
  binds.emplace_back(static_cast<std::int64_t>(lq.offset));
  lq.binds = std::move(binds);
  return lq;
}

// Every match of a search, best first, newest first among equals: the order the page
// query then keeps. Ranking needs no item columns, so it runs on the index alone.
std::vector<std::int64_t> ranked_seqs(Database& db, const std::string& match) {
  // FTS5 gives better matches a lower rank, so ascending order puts the best first. The rowid is
  // the item's seq. The index is not limited to an account here; the page query does that.
  auto st = db.prepare(
      "SELECT rowid FROM items_fts WHERE items_fts MATCH ? ORDER BY rank, rowid DESC");
  st.bind(1, match);
  std::vector<std::int64_t> seqs;
  while (st.step()) seqs.push_back(st.integer(0));
  return seqs;
}

// The count must not exceed the number of seqs. A count of 0 gives "[]", from which json_each
// yields no rows.
std::string seq_array(const std::vector<std::int64_t>& seqs, std::size_t count) {
  std::string out = "[";
  for (std::size_t k = 0; k < count; ++k) {
    if (k) out += ',';
    out += std::to_string(seqs[k]);
  }
  return out + "]";
}

// Runs the page query and writes the response text itself. A search by relevance first finds how
// much of the ranking the page needs; other lists are bound and read directly.
Result<json> list_items(Context& ctx) {
  ListQuery lq = TRY(build_list_query(ctx));
  if (lq.empty_result) return json{{"items", json::array()}, {"has_more", false}};
  auto st = ctx.db.prepare(lq.sql);
  // SQLite refuses to bind values to a statement that has been stepped and not reset, so the reset
  // comes first. It also makes the next read start at the first row.
  auto bind_all = [&] {
    st.reset();
    for (std::size_t i = 0; i < lq.binds.size(); ++i)
      st.bind(static_cast<int>(i + 1), lq.binds[i]);
  };
  if (lq.ranked_match) {
    // Matches of other accounts or outside the filters drop out in the page query.
    // Checking each one costs a row read, so only a leading part of the ranking is
    // given, grown until it holds the whole page (offset, limit and one more) or is
    // all of it: the rows the page takes are then the same as from the full list.
    const auto seqs = ranked_seqs(ctx.db, *lq.ranked_match);
    // Computed as size_t because a large offset plus the limit could overflow an int. Offset 100
    // with limit 50 wants 151 rows and starts with 302 matches; offset 0 with limit 10 starts with
    // the minimum of 64. Either is capped at the number of matches.
    const std::size_t wanted = static_cast<std::size_t>(lq.offset) + lq.limit + 1;
    std::size_t given = std::min(seqs.size(), std::max<std::size_t>(64, wanted * 2));
    for (;;) {
      lq.binds[0] = seq_array(seqs, given);
      bind_all();
      // With the whole ranking given there is nothing left to grow, so the statement is left bound
      // and unread for rows_json.
      if (given == seqs.size()) break;
      int rows = 0;
      while (rows <= lq.limit && st.step()) ++rows;
      // The statement already skips the offset, so limit + 1 rows here prove that the page is full
      // and that another follows. Counting has used those rows up, hence the second bind to start
      // over.
      if (rows > lq.limit) {
        bind_all();
        break;
      }
      // Too many matches fell to the filters, so four times as many are tried, for example 64,
      // then 256, then 1024, up to all of them.
      given = std::min(seqs.size(), given * 4);
    }
  } else {
    bind_all();
  }
  Items store(ctx.db, actor_of(ctx));
  bool has_more = false;
  // Written as text directly: building and dumping a few hundred records as JSON values
  // cost far more than the query. The keys are in the order the values would dump them.
  const std::string rows = store.rows_json(st, lq.limit, has_more);
  // rows_json has to run before this, as has_more is handed to it and read here.
  ctx.res.set_content(std::string("{\"has_more\":") + (has_more ? "true" : "false") +
                          ",\"items\":" + rows + "}",
                      "application/json; charset=utf-8");
  // The body is already on the response, so the returned value carries no data.
  return json(nullptr);
}

Result<json> read_item(Context& ctx) {
  Items items(ctx.db, actor_of(ctx));
  return json{{"item", TRY(items.read_full(ctx.path_param(1)))}};
}

Result<json> create_item(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    json created = TRY(items.create(ctx.body));
    // Reads the item back inside the same transaction, so the answer shows it as stored, in the
    // same form as a single read.
    return json{{"item", TRY(items.read_full(created["id"]))}};
  });
}

Result<json> patch_item(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    const std::string id = ctx.path_param(1);
    // Only a failure matters here; the answer comes from the full read that follows.
    TRY(items.patch(id, ctx.body));
    return json{{"item", TRY(items.read_full(id))}};
  });
}

// Makes a route handler out of an operation that takes the store, the item's id and the body. The
// operation is a template argument, so each use is a plain function that a route can take.
// Operations that need more parts of the path have handlers of their own below.
template <auto Fn>
Result<json> item_op(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    return Fn(items, ctx.path_param(1), ctx.body);
  });
}

// The second path part is the action's name. The route's pattern admits only the names listed
// there, so a new action has to be added to it as well.
Result<json> status_action(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    return run_status_action(items, ctx.path_param(1), ctx.path_param(2), ctx.body);
  });
}

Result<json> delete_person_link(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    // The path parts are passed on in the order of the route's pattern; changing one means
    // changing the other.
    return remove_person(items, ctx.path_param(1), ctx.path_param(2), ctx.path_param(3));
  });
}

Result<json> delete_relation(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    return remove_relation(items, ctx.path_param(1), ctx.path_param(2));
  });
}

Result<json> patch_note(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    return edit_note(items, ctx.path_param(1), ctx.path_param(2), ctx.body);
  });
}

Result<json> revert(Context& ctx) {
  return in_transaction(ctx, [&]() -> Result<json> {
    Items items(ctx.db, actor_of(ctx));
    return revert_event(items, ctx.path_param(1), ctx.path_param(2));
  });
}

// Lists each tag once, from the account's items of any status, closed ones included. The type
// filter can be appended because the text ends inside its WHERE clause.
Result<json> list_tags(Context& ctx) {
  std::string sql =
      "SELECT DISTINCT jt.value FROM items i, json_each(i.tags) jt WHERE i.account_id = ?";
  std::vector<Value> binds = {ctx.account_id()};
  if (auto t = ctx.query("type"); t && !t->empty()) {
    auto types = split_list(*t);
    for (const auto& type : types)
      if (!is_item_type(type)) return fail(400, "Filtro de tipo inválido.");
    if (!types.empty()) add_in(sql, binds, "i.type", types);
  }
  auto st = ctx.db.prepare(sql);
  for (std::size_t i = 0; i < binds.size(); ++i) st.bind(static_cast<int>(i + 1), binds[i]);
  std::vector<std::string> tags;
  while (st.step()) tags.push_back(st.text(0));
  // The query sets no order, so the sorting is done here.
  sort_tags(tags);
  return json{{"tags", tags}};
}

// Three counts in one statement; ?1 is numbered, so a single bind serves them all.
Result<json> counts(Context& ctx) {
  auto st = ctx.db.prepare(
      "SELECT "
      " (SELECT count(*) FROM items WHERE account_id = ?1 AND type = 'action' AND status = 'open'),"
      " (SELECT count(*) FROM items WHERE account_id = ?1 AND type = 'waiting' AND status = 'waiting'),"
      " (SELECT count(*) FROM items WHERE account_id = ?1 AND type = 'someday' AND status = 'someday')");
  st.bind(1, ctx.account_id());
  // A SELECT without FROM gives exactly one row, and count(*) is 0 and not NULL when nothing
  // matches, so the values can be read without further checks.
  st.step();
  return json{{"next", st.integer(0)}, {"waiting", st.integer(1)}, {"someday", st.integer(2)}};
}

}  // namespace

void register_item_routes(App& app) {
  // The parentheses make the id path_param(1) in the item routes; groups appended after it count
  // on from 2.
  const std::string item = R"(/api/items/([^/]+))";
  app.route("GET", "/api/items", Scope::Account, list_items);
  app.route("POST", "/api/items", Scope::Account, create_item);
  app.route("GET", item, Scope::Account, read_item);
  app.route("PATCH", item, Scope::Account, patch_item);
  app.route("POST", item + "/(complete|cancel|adopt|reopen|pause|resume|archive)", Scope::Account,
            status_action);
  app.route("POST", item + "/promote", Scope::Account, item_op<promote_item>);
  app.route("POST", item + "/move", Scope::Account, item_op<move_item>);
  app.route("POST", item + "/follow-up", Scope::Account, item_op<follow_up_item>);
  app.route("POST", item + "/people", Scope::Account, item_op<add_people>);
  app.route("DELETE", item + "/people/([^/]+)/([^/]+)", Scope::Account, delete_person_link);
  app.route("POST", item + "/relations", Scope::Account, item_op<add_relation>);
  app.route("DELETE", item + "/relations/([^/]+)", Scope::Account, delete_relation);
  app.route("POST", item + "/notes", Scope::Account, item_op<add_note>);
  app.route("PATCH", item + "/notes/([^/]+)", Scope::Account, patch_note);
  app.route("POST", item + "/events/([^/]+)/revert", Scope::Account, revert);
  app.route("GET", "/api/tags", Scope::Account, list_tags);
  app.route("GET", "/api/counts", Scope::Account, counts);
}

}  // namespace orvane::service

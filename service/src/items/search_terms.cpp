#include "items/search_terms.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>

#include "items/sql.h"
#include "store/search_sync.h"

namespace orvane::service {

namespace {

// The search index's tokenizer and its prefix indexes (migration 002): a change there
// changes these.
constexpr const char* kTokenizer = "unicode61";
// (xCreate takes the arguments as non-const pointers.)
const char* kTokenizerArgs[] = {"remove_diacritics", "2"};
constexpr std::size_t kLongestIndexedPrefix = 4;
// More terms than this and the query is left as a prefix: an OR over very many terms
// costs more than the merge it avoids.
constexpr std::size_t kMaxTerms = 32;

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, items_sql::kFts5Api, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> st(raw, sqlite3_finalize);
  sqlite3_bind_pointer(raw, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(raw);
  return api;
}

std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The index's terms that begin with `prefix`, in order; one more than `max` tells that
// there are more. Each term costs one seek: the vocabulary table used reads a term's
// documents only as far as it is stepped.
std::vector<std::string> terms_beginning(Database& db, const std::string& prefix, std::size_t max) {
  std::vector<std::string> terms;
  index_own_changes_before_search(db);
  auto st = db.prepare(items_sql::kTermAtOrAfter);
  std::string from = prefix;
  while (terms.size() <= max) {
    st.reset();
    st.bind(1, from);
    if (!st.step()) break;
    std::string term = st.text(0);
    if (term.compare(0, prefix.size(), prefix) != 0) break;
    // Terms hold no control characters: this is the first text after `term`.
    from = term + '\x01';
    terms.push_back(std::move(term));
  }
  return terms;
}

// The words of the query: control characters (a NUL byte among them, which would end an
// FTS5 string early) separate words like spaces do.
std::vector<std::string> words_of(const std::string& q) {
  auto separates = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || std::isspace(u);
  };
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < q.size()) {
    while (pos < q.size() && separates(q[pos])) ++pos;
    std::size_t end = pos;
    while (end < q.size() && !separates(q[end])) ++end;
    if (end > pos) words.push_back(q.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

}  // namespace

std::optional<std::vector<std::string>> index_tokens(Database& db, const std::string& text) {
  fts5_api* api = fts5_of(db.handle());
  if (!api) return std::nullopt;
  void* user = nullptr;
  fts5_tokenizer tokenizer{};
  if (api->xFindTokenizer(api, kTokenizer, &user, &tokenizer) != SQLITE_OK) return std::nullopt;
  Fts5Tokenizer* made = nullptr;
  if (tokenizer.xCreate(user, kTokenizerArgs, 2, &made) != SQLITE_OK) return std::nullopt;
  std::unique_ptr<Fts5Tokenizer, void (*)(Fts5Tokenizer*)> owned(made, tokenizer.xDelete);
  std::vector<std::string> tokens;
  tokenizer.xTokenize(made, &tokens, FTS5_TOKENIZE_QUERY, text.data(),
                      static_cast<int>(text.size()),
                      [](void* out, int, const char* token, int n, int, int) {
                        static_cast<std::vector<std::string>*>(out)->emplace_back(token, n);
                        return SQLITE_OK;
                      });
  return tokens;
}

std::string search_expression(Database& db, const std::string& q) {
  std::string out;
  for (const std::string& word : words_of(q)) {
    const auto tokens = index_tokens(db, word);
    std::string part;
    if (!tokens) {
      part = quoted(word) + "*";  // FTS5 folds it the same way, only slower
    } else if (tokens->empty()) {
      continue;  // punctuation only
    } else if (tokens->size() > 1) {
      part = quoted(word) + "*";  // a phrase ("e-mail"): its last token by prefix
    } else if (code_points(tokens->front()) <= kLongestIndexedPrefix) {
      part = quoted(tokens->front()) + "*";
    } else {
      const auto terms = terms_beginning(db, tokens->front(), kMaxTerms);
      if (terms.empty()) return {};
      if (terms.size() > kMaxTerms) {
        part = quoted(tokens->front()) + "*";
      } else {
        for (const auto& term : terms) part += (part.empty() ? "" : " OR ") + quoted(term);
        if (terms.size() > 1) part = "(" + part + ")";
      }
    }
    out += (out.empty() ? "" : " AND ") + part;
  }
  return out;
}

}  // namespace orvane::service

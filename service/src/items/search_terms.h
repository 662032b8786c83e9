#pragma once
// What the user typed into the search box, as an FTS5 expression over the index's own
// terms.
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace orvane::service {

// The tokens the search index makes of `text`: the index's own tokenizer, so the same
// case and accent folding. Nullopt when the tokenizer cannot be reached.
std::optional<std::vector<std::string>> index_tokens(Database& db, const std::string& text);

// Every word is found by prefix, whatever its case and accents, and all words must
// match; operator syntax in the text is only text. A word longer than the index's prefix
// lengths becomes the list of index terms it begins: for such a prefix FTS5 otherwise
// reads and merges every document of every such term before it returns the first row.
// Empty when nothing can match (no word typed, or a word that begins no term).
std::string search_expression(Database& db, const std::string& q);

}  // namespace orvane::service

#pragma once
// A draft of the day closing's four texts from the day's facts: what was completed
// (and logged as unplanned work), what changed, what stays open (and how many
// captures wait), what is already set for tomorrow. Always available from the records
// alone (`local`); with a model configured, the model writes it from the same facts
// (`ai`), and any failure or a slow answer falls back to the local draft.
#include <optional>
#include <string>

#include "ai/chat.h"
#include "items/items.h"
#include "today/day.h"

namespace orvane::service {

struct ClosingTexts {
  std::string avancou, decisao, pendentes, amanha;
};

struct ClosingSuggestion {
  std::string source;  // "local" or "ai"
  std::optional<std::string> model, note;
  ClosingTexts texts;
  json to_json() const;
};

// Body: `draft` with the four texts as the user has them now.
Result<ClosingSuggestion> suggest_closing(Items& items, const std::string& review_id,
                                          const json& body, Language language,
                                          const std::optional<ChatModel>& model);

}  // namespace orvane::service

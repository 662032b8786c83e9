#pragma once
// Captures: a line of text into the Inbox (once: the same words again find the open
// capture), the suggestion for processing it, and processing it into items, closing it
// as resolved, or discarding it — each in the caller's one transaction.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "captures/suggest.h"
#include "items/items.h"

namespace orvane::service {

// A capture's text: at most this many characters, no control characters but line
// breaks and tabs.
inline constexpr std::size_t kCaptureMaxLength = 10000;
Result<std::string> capture_text(const nlohmann::json& body);
// What makes two texts "the same capture": trimmed, case, accents and spacing aside.
std::string capture_key(std::string_view text);

// Lets the same words captured later find this capture (also one made elsewhere: an
// import); `key` is capture_key of its text.
void remember_capture(Database& db, const std::string& item_id, const std::string& account_id,
                      const std::string& key);

struct Captured {
  Item capture;
  bool duplicate = false;
};
Result<Captured> capture(Items& items, const nlohmann::json& body);

// An open capture of the account: 404 "Captura não encontrada.", or 409 when it was
// already processed.
Result<Item> open_capture(Items& items, const std::string& id);
Result<Suggestion> suggest_for(Items& items, const std::string& id, const std::string& locale);

struct Processed {
  Item capture;
  std::vector<Item> created;
  std::vector<std::string> warnings;
};
// body: {"resolution": "done" | "discard"} or {"resolution": "items", "items": [drafts]}.
Result<Processed> process_capture(Items& items, const std::string& id, const nlohmann::json& body);

}  // namespace orvane::service

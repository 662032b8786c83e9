#pragma once
// The service's own reading of a capture, in Portuguese or English: what kind of item
// it is, a title without the date words, the day it names and the person it is about.
// A small table of rules, no outside model.
#include <optional>
#include <string>
#include <vector>

#include "captures/suggest_text.h"

namespace orvane::service {

struct SuggestInput {
  std::string text;
  std::string today;   // "YYYY-MM-DD" in the account's zone
  std::string locale;  // "pt-BR" or "en": how "3/4" reads
  std::vector<suggest_text::Person> people;
};

struct Suggestion {
  std::string type;  // action, waiting, agenda, meeting, someday, reference, project
  std::string title;
  std::optional<std::string> due_date;
  std::optional<std::string> person_id;
};

Suggestion suggest(const SuggestInput& input);

}  // namespace orvane::service

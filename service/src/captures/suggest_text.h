#pragma once
// The words of a capture as the suggestion engine reads them: tokens with their place
// in the text, time expressions, the date phrase inside a sentence, people by name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/natural_date.h"

namespace orvane::service::suggest_text {

struct Token {
  std::size_t begin = 0, end = 0;  // the whole chunk in the text, punctuation included
  std::string core;                // without the punctuation around it
  std::string folded;              // core, lower case without accents
  bool capitalised = false;        // core begins with an upper-case letter
  bool clause_end = false;         // followed by , ; : . ! ? — a phrase never runs across
  bool sentence_start = false;     // first word of its line or after . ! ?
  int line = 0;                    // which non-empty line of the text
};

std::vector<Token> tokenize(std::string_view text);

// Whether the text has lower-case letters at all (in a text all in capitals, capitals
// say nothing about names).
bool has_lower_case(std::string_view text);

// A time of day at token i ("15h", "10:30", "3pm", "às 15h", "at 3 pm"): how many tokens
// it takes, 0 when none.
std::size_t time_at(const std::vector<Token>& tokens, std::size_t i);

// A person of the account, by the name as written on their record.
struct Person {
  std::string id, name;
};
struct Mention {
  std::size_t first = 0, last = 0;  // tokens
  const Person* person = nullptr;
};
// Every mention of a person, in text order: the full name, or the first name alone when
// no other person has it; accents and case do not matter, except that a name written in
// lower case in the middle of a sentence must follow a word that leads to a person
// ("a", "com", "para", …): "tinta rosa" is a colour, "falar com rosa" is Rosa.
std::vector<Mention> find_people(const std::vector<Token>& tokens,
                                 const std::vector<Person>& people);

// The first date phrase of the text: the tokens that name the day (with the words that
// lead to it, "até", "na próxima", "by", "on", which leave the title with it).
struct DatePhrase {
  std::size_t first = 0, last = 0;
  std::string date;
  // The day describes a thing rather than when to act ("a reunião de terça"): the
  // words stay in the title.
  bool part_of_title = false;
};
std::optional<DatePhrase> find_date(const std::vector<Token>& tokens,
                                    const std::vector<bool>& person_token, bool trust_capitals,
                                    std::string_view today, DayMonthOrder order);

// A title from text: its first non-empty line, spaces collapsed, cut at a word before
// kTitleMax code points (with "…").
inline constexpr std::size_t kTitleMax = 160;
std::string title_of(std::string_view text);

}  // namespace orvane::service::suggest_text

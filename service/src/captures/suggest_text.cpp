/*
 * Reads a captured text as words, times, people and dates, without deciding what kind of item it
 * is. tokenize comes first and gives each word its byte range, its folded form and its clause and
 * sentence flags. The caller marks the tokens that find_people matched and hands the marks to
 * find_date, so that a name is not read as a day. Results point at tokens by index, both ends
 * included. The word lists are compared with folded words, so entries must be lower case without
 * accents. title_of works on the raw text alone.
 */
#include "captures/suggest_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "util/fold.h"
#include "util/text.h"

namespace orvane::service::suggest_text {

namespace {

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Punctuation that may open or close a word without being part of it.
constexpr std::array<std::string_view, 12> kOpeners = {"(", "[", "{", "\"", "'", "“",
                                                       "‘", "«", "¿", "¡",  "*", "_"};
// A mark listed in ends_clause or ends_sentence has an effect only if it is here too, since
// tokenize peels off just these.
constexpr std::array<std::string_view, 18> kClosers = {
    ")", "]", "}", "\"", "'", "”", "’", "»", "*", "_", ".", ",", ";", ":", "!", "?", "…", "—"};

bool ends_clause(std::string_view p) {
  return p == "." || p == "," || p == ";" || p == ":" || p == "!" || p == "?" || p == "…" ||
         p == "—";
}

bool ends_sentence(std::string_view p) {
  return p == "." || p == "!" || p == "?" || p == "…";
}

bool in(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and does not check for overflow; callers test the length first, so at most
// two digits arrive.
int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

bool hour(std::string_view s) {
  return digits(s) && s.size() <= 2 && number(s) <= 23;
}
bool minutes(std::string_view s) {
  return s.size() == 2 && digits(s) && number(s) <= 59;
}

// "15h", "15h30", "10:30", "3pm", "3:30pm", "9am", "meio-dia", "noon".
bool time_word(std::string_view w) {
  if (in(w, {"meio-dia", "noon", "midday"})) return true;
  const bool meridiem = ends_with(w, "am") || ends_with(w, "pm");
  if (meridiem) {
    // "3pm" becomes "3" and must lie between 1 and 12, so "15pm" is no time. "3:30pm" becomes
    // "3:30" and goes on to the colon test.
    w.remove_suffix(2);
    if (digits(w)) return hour(w) && number(w) >= 1 && number(w) <= 12;
  }
  if (const auto c = w.find(':'); c != std::string_view::npos)
    return hour(w.substr(0, c)) && minutes(w.substr(c + 1));
  // Something must stand before the "h": "15h30" splits into 15 and 30, "15h" ends right after it,
  // and "hoje" fails because its "h" is at 0.
  if (const auto h = w.find('h'); !meridiem && h != std::string_view::npos && h > 0)
    return hour(w.substr(0, h)) && (h + 1 == w.size() || minutes(w.substr(h + 1)));
  return false;
}

// Words after which a lower-case word is read as a name.
bool leads_to_person(std::string_view w) {
  return in(
      w, {"a",      "o",       "ao",        "com",    "para",  "pra",    "pro",        "do",
          "da",     "de",      "pela",      "pelo",   "e",     "and",    "to",         "for",
          "with",   "from",    "the",       "ask",    "tell",  "remind", "aguardando", "esperando",
          "cobrar", "lembrar", "perguntar", "avisar", "chase", "call",   "ligar",      "email"});
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> out;
  int line = 0;
  bool line_has_words = false, after_sentence = true;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_space(text[i])) {
      if (text[i] == '\n' && line_has_words) {
        ++line;
        line_has_words = false;
        after_sentence = true;
      }
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_space(text[end])) ++end;
    Token t;
    t.begin = i;
    t.end = end;
    t.line = line;
    std::string_view core = text.substr(i, end - i);
    // Goes round until no mark fits, since they can be stacked in any order. Only the core
    // shrinks; begin and end still cover the marks.
    for (bool again = true; again && !core.empty();) {
      again = false;
      for (auto p : kOpeners)
        if (starts_with(core, p)) {
          core.remove_prefix(p.size());
          again = true;
        }
    }
    bool sentence_end = false;
    for (bool again = true; again && !core.empty();) {
      again = false;
      for (auto p : kClosers)
        if (ends_with(core, p)) {
          core.remove_suffix(p.size());
          // One clause mark among those peeled is enough: "fim.)" ends a clause although the
          // bracket comes last.
          t.clause_end = t.clause_end || ends_clause(p);
          sentence_end = sentence_end || ends_sentence(p);
          again = true;
        }
    }
    t.core = std::string(core);
    t.folded = fold_text(core);
    // A word of marks alone has an empty core but stays in the list, where it keeps find_date from
    // joining the words around it. Malformed UTF-8 gives a negative code point and does not count
    // as a capital.
    if (!core.empty()) {
      int32_t at = 0;
      UChar32 c = 0;
      U8_NEXT(core.data(), at, static_cast<int32_t>(core.size()), c);
      t.capitalised = c > 0 && u_isupper(c);
    }
    t.sentence_start = after_sentence;
    after_sentence = sentence_end;
    line_has_words = true;
    out.push_back(std::move(t));
    i = end;
  }
  return out;
}

// In a text all in capitals a capital says nothing about names; suggest passes this answer to
// find_date as trust_capitals.
bool has_lower_case(std::string_view text) {
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    if (c > 0 && u_islower(c)) return true;
  }
  return false;
}

// Answers how many tokens the time starting at i takes up, 0 when there is none or i is past the
// end.
std::size_t time_at(const std::vector<Token>& tokens, std::size_t i) {
  if (i >= tokens.size()) return 0;
  const std::string& w = tokens[i].folded;
  // "às 15h", "at 3pm", "das 9h": the word that leads to the time belongs to it.
  if (in(w, {"as", "at", "das", "from", "a partir das"}) && !tokens[i].clause_end) {
    // "às 15 horas" gives 2 for the rest and 3 in all. A leading word with no time after it is not
    // a time.
    const std::size_t rest = time_at(tokens, i + 1);
    return rest ? rest + 1 : 0;
  }
  if (time_word(w)) return 1;
  // "15 horas", "3 pm", "9 o'clock".
  if (hour(w) && i + 1 < tokens.size() &&
      in(tokens[i + 1].folded, {"h", "hs", "hr", "hrs", "hora", "horas", "am", "pm", "o'clock"}))
    return 2;
  return 0;
}

std::vector<Mention> find_people(const std::vector<Token>& tokens,
                                 const std::vector<Person>& people) {
  struct Name {
    const Person* person;
    std::vector<std::string> words;
  };
  // People by the first word of their name; a first name alone names someone only when
  // it is nobody else's.
  std::unordered_map<std::string, std::vector<Name>> by_first;
  // Names and mentions hold pointers into the caller's list, which must outlive the result and
  // stay unchanged.
  for (const auto& p : people) {
    Name name{&p, {}};
    std::string folded = fold_phrase(p.name);
    for (std::size_t a = 0; a < folded.size();) {
      std::size_t b = folded.find(' ', a);
      if (b == std::string::npos) b = folded.size();
      name.words.push_back(folded.substr(a, b - a));
      a = b + 1;
    }
    if (!name.words.empty()) by_first[name.words[0]].push_back(std::move(name));
  }
  auto same = [](const Token& t, const std::string& word) {
    const std::string& f = t.folded;
    return f == word || f == word + "'s" || f == word + "’s";
  };
  std::vector<Mention> out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    auto it = by_first.find(tokens[i].folded);
    // "ana's" is not a key of the index, so it is looked up again as "ana".
    if (it == by_first.end() && ends_with(tokens[i].folded, "'s"))
      it = by_first.find(tokens[i].folded.substr(0, tokens[i].folded.size() - 2));
    if (it == by_first.end()) continue;
    const Name* best = nullptr;
    std::size_t best_len = 0;
    // The longest full name wins: with both "Ana" and "Ana Souza" in the account, "Ana Souza"
    // takes two tokens. On a tie the earlier person stays.
    for (const Name& n : it->second) {
      std::size_t k = 0;
      while (k < n.words.size() && i + k < tokens.size() && same(tokens[i + k], n.words[k])) {
        // Leaves before counting the word, so "Ana, Souza" does not match the full name.
        if (k + 1 < n.words.size() && tokens[i + k].clause_end) break;
        ++k;
      }
      if (k == n.words.size() && k > best_len) best = &n, best_len = k;
    }
    // No full name fits here. "Ana" alone still finds Ana Souza if no other name begins with Ana,
    // and then covers one token.
    if (!best && it->second.size() == 1) best = &it->second[0], best_len = 1;
    if (!best) continue;
    // A lower-case word inside a sentence counts only after a word such as "com" or "ask", because
    // many names are ordinary words as well.
    const bool written_as_name = tokens[i].capitalised || tokens[i].sentence_start ||
                                 (i > 0 && leads_to_person(tokens[i - 1].folded));
    if (!written_as_name) continue;
    out.push_back({i, i + best_len - 1, best->person});
    // Together with the loop's own step this moves past the mention, so mentions do not overlap
    // and come in text order.
    i += best_len - 1;
  }
  return out;
}

namespace {

// Portuguese weekdays that are also ordinals ("a segunda versão", "quinta série").
bool ordinal_weekday(std::string_view w) {
  return in(w, {"segunda", "terca", "quarta", "quinta", "sexta"});
}
// find_date takes these only after a weekday_lead word, since "sun" and "sat" are everyday words
// too.
bool short_english_weekday(std::string_view w) {
  return in(w, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"});
}
// Words that put a weekday in front of the reader as a day.
bool weekday_lead(std::string_view w) {
  return in(
      w, {"na",      "nesta", "nessa", "desta", "dessa", "esta", "essa", "ate",  "para", "pra",
          "proxima", "toda",  "on",    "by",    "until", "till", "next", "this", "due",  "before"});
}
bool weekday_modifier(std::string_view w) {
  return in(
      w, {"proxima", "proximo", "esta", "essa", "nesta", "nessa", "este", "neste", "next", "this"});
}
// Words before a date that leave the title with it: "até sexta", "no dia 3/4", "by Friday".
bool date_lead(std::string_view w) {
  return in(w, {"ate", "para", "pra", "na", "no", "nesta", "neste", "nessa", "nesse", "em", "dia",
                "on", "by", "until", "till", "due", "before"});
}
// Measures after "1/2" make it a fraction, not a day.
bool measure(std::string_view w) {
  return in(w, {"kg",      "g",      "mg",       "l",    "ml",    "litro", "litros", "xicara",
                "xicaras", "colher", "colheres", "copo", "copos", "cup",   "cups",   "tsp",
                "tbsp",    "oz",     "lb",       "lbs",  "m",     "cm",    "mm",     "km",
                "pol",     "inch",   "inches",   "hora", "horas", "hour",  "hours"});
}

// Lets inside_a_name pass over capitalised neighbours that belong to the date, as in "Next
// Friday".
bool is_date_word(std::string_view w) {
  return weekday_named(w).has_value() || weekday_lead(w) || date_lead(w) || time_word(w) ||
         in(w, {"hoje", "today", "amanha", "tomorrow", "feira", "que", "vem", "semana", "week"});
}

}  // namespace

std::optional<DatePhrase> find_date(const std::vector<Token>& tokens,
                                    const std::vector<bool>& person_token, bool trust_capitals,
                                    std::string_view today, DayMonthOrder order) {
  const std::size_t n = tokens.size();
  auto folded = [&](std::size_t k) -> std::string_view {
    // Past the end this gives an empty word, so the look-ahead below needs no bounds checks.
    return k < n ? std::string_view(tokens[k].folded) : std::string_view();
  };
  // A capitalised date word next to another capitalised word is part of a name:
  // "Sexta Feira Produções", "Friday Films", "Bar Domingo".
  auto inside_a_name = [&](std::size_t first, std::size_t last) {
    if (!trust_capitals || !tokens[first].capitalised) return false;
    const std::size_t next = last + 1;
    if (next < n && !tokens[last].clause_end && tokens[next].capitalised &&
        !is_date_word(tokens[next].folded) && !person_token[next])
      return true;
    // The capital of a sentence's first word proves nothing: "Pagar Sexta" keeps its date, while
    // in "Ir ao Bar Domingo" the "Bar" makes it a name.
    if (first == 0 || tokens[first].sentence_start) return false;
    const Token& prev = tokens[first - 1];
    return prev.capitalised && !prev.clause_end && !prev.sentence_start &&
           !is_date_word(prev.folded) && !person_token[first - 1];
  };

  for (std::size_t i = 0; i < n; ++i) {
    // Longest first, so a whole phrase wins over a shorter date inside it. The leftmost phrase
    // that passes every test is the answer.
    for (std::size_t len = std::min<std::size_t>(4, n - i); len >= 1; --len) {
      const std::size_t last = i + len - 1;
      bool broken = false;
      std::string phrase;
      for (std::size_t k = i; k <= last; ++k) {
        // A comma or full stop may follow the phrase but not stand inside it.
        if (tokens[k].folded.empty() || (k < last && tokens[k].clause_end) || person_token[k])
          broken = true;
        // "sexta feira" is joined as "sexta-feira"; all other words get a space.
        if (!phrase.empty()) phrase += tokens[k].folded == "feira" && k == i + 1 ? "-" : " ";
        phrase += tokens[k].folded;
      }
      if (broken) continue;
      auto date = parse_natural_date(phrase, today, order);
      // Dates in the form YYYY-MM-DD sort as text, so this skips days already past. Today itself
      // is kept.
      if (!date || *date < today) continue;
      const std::string_view w = tokens[i].folded;
      const bool weekday = weekday_named(phrase).has_value();
      if (len == 1 && ordinal_weekday(w)) {
        const bool day = i > 0 && weekday_lead(folded(i - 1));
        const bool que_vem = folded(i + 1) == "que" && folded(i + 2) == "vem";
        // An ordinal is a day only with a lead before it, "que vem" or a time after it, or the end
        // of the clause or text. "a segunda versão" has none of these and is skipped; "quinta 15h"
        // is a day.
        if (!day && !que_vem && time_at(tokens, i + 1) == 0 && i + 1 < n && !tokens[i].clause_end)
          continue;
      }
      if (len == 1 && short_english_weekday(w) && !(i > 0 && weekday_lead(folded(i - 1)))) continue;
      if (len == 1 && digits(std::string_view(w).substr(0, 1)) && w.find('/') != w.npos) {
        // "1/2 xícara" is an amount, not a day.
        if (w == "24/7" || measure(folded(i + 1)) || folded(i + 1) == "de") continue;
      }
      if (inside_a_name(i, last)) continue;

      DatePhrase found{i, last, *date};
      // Only the span grows, so that "que vem" leaves the title along with "sexta"; the date stays
      // as parsed.
      if (weekday && folded(last + 1) == "que" && folded(last + 2) == "vem" &&
          !tokens[last].clause_end && !tokens[last + 1].clause_end)
        found.last = last + 2;
      if (weekday && found.first > 0 && weekday_modifier(folded(found.first - 1)) &&
          !tokens[found.first - 1].clause_end)
        --found.first;
      // The words that lead to the date: "até a", "no dia", "antes de", "by".
      while (found.first > 0) {
        const std::size_t k = found.first - 1;
        if (tokens[k].clause_end) break;
        const std::string_view lead = folded(k);
        // An article is taken only with a lead before it. In "até a sexta" the loop steps over
        // "a", then "até"; without "até" the "a" would stay in the title.
        const bool article = in(lead, {"a", "o", "the"}) && k > 0 && date_lead(folded(k - 1)) &&
                             !tokens[k - 1].clause_end;
        const bool antes_de = lead == "de" && k > 0 && folded(k - 1) == "antes";
        if (!date_lead(lead) && !article && !antes_de && lead != "antes") break;
        --found.first;
      }
      // Tested after the widening. In "relatório de sexta" the "de" is still in front, and
      // dropping the day would leave "relatório de", so suggest keeps these words.
      found.part_of_title = found.first > 0 &&
                            in(folded(found.first - 1), {"de", "do", "da", "of"}) &&
                            !tokens[found.first - 1].clause_end;
      return found;
    }
  }
  return std::nullopt;
}

std::string title_of(std::string_view text) {
  std::string line;
  // Stops at the first line that is not blank. A text with no such line gives an empty title.
  for (std::size_t a = 0; a <= text.size();) {
    std::size_t b = text.find('\n', a);
    if (b == std::string_view::npos) b = text.size();
    line = trim(text.substr(a, b - a));
    if (!line.empty()) break;
    a = b + 1;
  }
  std::string collapsed;
  bool space = false;
  for (char c : line) {
    if (is_space(c)) {
      space = true;
      continue;
    }
    // The space is written only when another character follows, so a run of blanks becomes one and
    // none is left at the end.
    if (space && !collapsed.empty()) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  if (code_point_count(collapsed) <= kTitleMax) return collapsed;
  // Counted in code points, not bytes, with one kept free for the "…". The cut then goes back to
  // the last space; a single long word has none and is cut where the limit falls.
  std::string cut = truncate_code_points(collapsed, kTitleMax - 1);
  if (const auto space_at = cut.rfind(' '); space_at != std::string::npos && space_at > 0)
    cut.resize(space_at);
  return trim(cut) + "…";
}

}  // namespace orvane::service::suggest_text

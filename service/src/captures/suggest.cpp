#include "captures/suggest.h"

#include <algorithm>
#include <string_view>

#include "util/text.h"

namespace orvane::service {

namespace {

using suggest_text::Mention;
using suggest_text::Token;
using Words = std::vector<std::string_view>;

// The rule table. Every cue is a run of folded words (lower case, no accents).
// clang-format off

// Someone else owes something: the cue, then (a few words on) the person.
const std::vector<Words> kWaitingCues = {
    {"aguardando"}, {"esperando"}, {"aguardar"}, {"esperar"}, {"cobrar"},
    {"pendente", "com"}, {"delegado", "para"}, {"delegada", "para"}, {"delegado", "a"},
    {"waiting", "for"}, {"waiting", "on"}, {"awaiting"}, {"wait", "for"}, {"chase"},
    {"follow", "up", "with"}, {"follow-up", "with"}, {"delegated", "to"}};
// These say it even with nobody named, when the text begins with them.
const std::vector<Words> kWaitingOpeners = {
    {"aguardando"}, {"esperando"}, {"awaiting"}, {"waiting", "for"}, {"waiting", "on"}};
// The person, then what they will do.
const std::vector<Words> kWaitingAfterPerson = {
    {"ficou", "de"}, {"vai", "enviar"}, {"vai", "mandar"}, {"vai", "entregar"},
    {"vai", "retornar"}, {"vai", "responder"}, {"vai", "me"}, {"deve", "enviar"},
    {"deve", "mandar"}, {"deve", "entregar"}, {"me", "deve"}, {"prometeu"},
    {"ficou", "responsavel"}, {"will", "send"}, {"will", "deliver"}, {"will", "get", "back"},
    {"will", "reply"}, {"will", "return"}, {"owes", "me"}, {"promised"}, {"is", "sending"},
    {"is", "going", "to", "send"}};
// Something to talk over with a person.
const std::vector<Words> kAgendaCues = {
    {"falar", "com"}, {"conversar", "com"}, {"discutir", "com"}, {"alinhar", "com"},
    {"combinar", "com"}, {"comentar", "com"}, {"perguntar", "a"}, {"perguntar", "ao"},
    {"perguntar", "para"}, {"perguntar", "pra"}, {"perguntar"}, {"mostrar", "para"},
    {"mostrar", "pra"}, {"pedir", "para"}, {"pedir", "pra"}, {"pedir", "a"}, {"pedir", "ao"},
    {"lembrar"}, {"ask"}, {"talk", "to"}, {"talk", "with"}, {"discuss", "with"},
    {"check", "with"}, {"tell"}, {"mention", "to"}, {"bring", "up", "with"}, {"remind"}};
// A meeting, when one of these opens the text or stands among its first three words, and
// it names a time or a day — unless a verb opens it ("marcar reunião" is an action).
const std::vector<Words> kMeetingOpeners = {
    {"call", "com"}, {"call", "with"}, {"video", "call"}};
const Words kMeetingNouns = {
    "reuniao", "meeting", "encontro", "almoco", "jantar", "lunch", "dinner", "brunch", "1:1",
    "one-on-one", "entrevista", "interview", "consulta", "appointment", "videochamada",
    "standup", "sync"};
const Words kSchedulingVerbs = {
    "marcar", "agendar", "remarcar", "desmarcar", "cancelar", "preparar", "confirmar",
    "organizar", "schedule", "book", "reschedule", "cancel", "prepare", "confirm", "organize",
    "arrange", "set"};
// Maybe, one day: at the start, and the last two at the end too.
const std::vector<Words> kSomedayOpeners = {
    {"talvez"}, {"quem", "sabe"}, {"um", "dia"}, {"algum", "dia"}, {"eventualmente"},
    {"someday"}, {"some", "day"}, {"maybe"}, {"one", "day"}, {"sometime"}};
const std::vector<Words> kSomedayClosers = {{"algum", "dia"}, {"someday"}, {"some", "day"}};
// An outcome of several steps: the first word, or a word anywhere.
const Words kProjectOpeners = {
    "planejar", "plan", "lancar", "launch", "implementar", "implantar", "implement",
    "migrar", "migrate", "reformar", "renovate", "redesenhar", "redesign", "estruturar",
    "desenvolver", "develop", "construir", "build", "projeto", "project"};
const Words kProjectWords = {"etapas", "fases", "steps", "phases", "roadmap"};
// Words between a cue and the person: "aguardando a Ana", "waiting for the Bob".
const Words kFillers = {
    "a", "o", "as", "os", "do", "da", "dos", "das", "de", "com", "para", "pra", "pro", "pela",
    "pelo", "the", "to", "for", "from", "on", "with", "seu", "sua", "my", "mr", "mrs", "ms",
    "dr", "dra", "sr", "sra"};

// clang-format on

bool in(std::string_view w, const Words& words) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

struct Reading {
  const std::vector<Token>& tokens;
  const std::vector<Mention>& people;

  // Whether the cue's words stand at token i (never across a comma or a full stop).
  bool cue_at(std::size_t i, const Words& cue) const {
    std::size_t k = 0;
    for (std::string_view w : cue) {
      if (i + k >= tokens.size() || tokens[i + k].folded != w) return false;
      if (k + 1 < cue.size() && tokens[i + k].clause_end) return false;
      ++k;
    }
    return true;
  }
  // The length of the first cue of the list standing at token i, 0 when none.
  std::size_t any_cue_at(std::size_t i, const std::vector<Words>& cues) const {
    for (const auto& cue : cues)
      if (cue_at(i, cue)) return cue.size();
    return 0;
  }
  const Mention* mention_at(std::size_t i) const {
    for (const auto& m : people)
      if (m.first == i) return &m;
    return nullptr;
  }
  // Who the words after a cue (ending before token i) name: a person of the account, an
  // unknown capitalised name (found, but nobody), or nothing.
  struct Named {
    bool found = false;
    const Mention* mention = nullptr;
  };
  Named named_after(std::size_t i) const {
    for (std::size_t skipped = 0; i < tokens.size() && skipped <= 2; ++i, ++skipped) {
      if (const Mention* m = mention_at(i)) return {true, m};
      if (!in(tokens[i].folded, kFillers)) break;
      if (tokens[i].clause_end) return {};
    }
    if (i < tokens.size() && tokens[i].capitalised) return {true, nullptr};
    return {};
  }
};

// A text that is only a link.
bool bare_link(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty() || t.find_first_of(" \t\r\n") != std::string::npos) return false;
  const std::string lower = lower_ascii(t.substr(0, 8));
  return lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0 ||
         lower.rfind("www.", 0) == 0;
}

void upper_first(std::string& s) {
  if (s.empty()) return;
  if (s[0] >= 'a' && s[0] <= 'z') {
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return;
  }
  // Accented lower-case Latin letters (á, é, ç, …): U+00E0–U+00FE share one offset.
  if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xC3) {
    const unsigned char c = static_cast<unsigned char>(s[1]);
    if (c >= 0xA0 && c <= 0xBE && c != 0xB7) s[1] = static_cast<char>(c - 0x20);
  }
}

// The first line of the text without the dropped tokens, as a title.
std::string title_without(std::string_view text, const std::vector<Token>& tokens,
                          const std::vector<bool>& dropped) {
  std::string out;
  bool first_kept = true, moved = false;
  for (std::size_t k = 0; k < tokens.size() && tokens[k].line == 0; ++k) {
    if (dropped[k]) {
      if (first_kept) moved = true;
      continue;
    }
    std::string chunk(text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin));
    if (!out.empty()) out += ' ';
    out += chunk;
    first_kept = false;
  }
  // Leftovers of a dropped phrase at either end: "Ligar para Ana," → "Ligar para Ana".
  auto strip = [&](std::string s) {
    while (!s.empty()) {
      bool cut = false;
      for (std::string_view e : {",", ";", ":", " ", "-", "–", "—"})
        if (s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0) {
          s.resize(s.size() - e.size());
          cut = true;
        }
      if (!cut) break;
    }
    while (!s.empty()) {
      bool cut = false;
      for (std::string_view e : {",", ";", ":", " ", "-", "–", "—"})
        if (s.compare(0, e.size(), e) == 0) {
          s.erase(0, e.size());
          cut = true;
        }
      if (!cut) break;
    }
    return s;
  };
  out = strip(std::move(out));
  if (moved && !tokens.empty() && tokens[0].capitalised) upper_first(out);
  return suggest_text::title_of(out);
}

}  // namespace

Suggestion suggest(const SuggestInput& input) {
  Suggestion s;
  s.type = "action";
  s.title = suggest_text::title_of(input.text);
  const std::string_view text = input.text;
  if (bare_link(text)) {
    s.type = "reference";
    return s;
  }
  const auto tokens = suggest_text::tokenize(text);
  if (tokens.empty()) return s;
  const auto mentions = suggest_text::find_people(tokens, input.people);
  std::vector<bool> person_token(tokens.size(), false);
  for (const auto& m : mentions)
    for (std::size_t k = m.first; k <= m.last; ++k) person_token[k] = true;
  const Reading r{tokens, mentions};
  std::vector<bool> dropped(tokens.size(), false);

  const auto date =
      suggest_text::find_date(tokens, person_token, suggest_text::has_lower_case(text), input.today,
                              day_month_order(input.locale));
  if (date) {
    s.due_date = date->date;
    if (!date->part_of_title)
      for (std::size_t k = date->first; k <= date->last; ++k) dropped[k] = true;
  }
  // The first word the title keeps: "Amanhã às 9h call com o cliente" opens with "às".
  auto first_kept = [&]() -> std::size_t {
    std::size_t k = 0;
    while (k < tokens.size() && dropped[k]) ++k;
    return k;
  };
  const Mention* person = mentions.empty() ? nullptr : &mentions.front();

  // The rules, first match wins.
  auto decide = [&]() -> std::string {
    // Maybe, one day: the cue leaves the title.
    std::size_t opened = 0;
    while (const std::size_t len = r.any_cue_at(opened, kSomedayOpeners)) {
      for (std::size_t j = opened; j < opened + len; ++j) dropped[j] = true;
      opened += len;
    }
    if (opened > 0) return "someday";
    for (const auto& cue : kSomedayClosers) {
      if (tokens.size() <= cue.size()) continue;
      const std::size_t at = tokens.size() - cue.size();
      if (!r.cue_at(at, cue)) continue;
      for (std::size_t j = at; j < tokens.size(); ++j) dropped[j] = true;
      return "someday";
    }
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      if (const std::size_t len = r.any_cue_at(k, kWaitingCues)) {
        const auto named = r.named_after(k + len);
        if (named.mention) person = named.mention;
        if (named.found || (k == 0 && r.any_cue_at(0, kWaitingOpeners))) return "waiting";
      }
    }
    for (const auto& m : mentions) {
      std::size_t after = m.last + 1;
      if (after < tokens.size() && tokens[after].folded == "ja") ++after;
      if (!tokens[m.last].clause_end && r.any_cue_at(after, kWaitingAfterPerson)) {
        person = &m;
        return "waiting";
      }
    }
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      if (const std::size_t len = r.any_cue_at(k, kAgendaCues)) {
        const auto named = r.named_after(k + len);
        if (!named.found) continue;
        person = named.mention;
        return "agenda";
      }
    }
    bool has_time = false;
    for (std::size_t k = 0; k < tokens.size() && !has_time; ++k)
      has_time = suggest_text::time_at(tokens, k) > 0;
    const std::size_t opening = first_kept();
    // A time leading the sentence is not what it is about: "às 9h call com o cliente".
    const std::size_t topic = opening + suggest_text::time_at(tokens, opening);
    bool meeting = r.any_cue_at(topic, kMeetingOpeners) > 0;
    for (std::size_t k = topic; k < topic + 3 && k < tokens.size() && !meeting; ++k)
      meeting = in(tokens[k].folded, kMeetingNouns);
    if (topic < tokens.size() && in(tokens[topic].folded, kSchedulingVerbs)) meeting = false;
    if (meeting && (has_time || date)) return "meeting";
    if (topic < tokens.size() && in(tokens[topic].folded, kProjectOpeners)) return "project";
    for (const auto& t : tokens)
      if (in(t.folded, kProjectWords)) return "project";
    return "action";
  };
  s.type = decide();
  if (person && person->person) s.person_id = person->person->id;
  std::string title = title_without(text, tokens, dropped);
  if (!title.empty()) s.title = std::move(title);
  return s;
}

}  // namespace orvane::service

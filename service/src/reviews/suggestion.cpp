/*
 * Drafts the four texts that close a day, from the records alone or through a chat model. The
 * review's sections are reduced to a DayFacts, and both ways work from it and from the user's
 * current draft. The local draft is complete before the model is asked, so a failed call or an
 * unusable answer always leaves something to return. The four JSON keys are shared by the request,
 * the prompt, the parser and the response, so they have to change together.
 */
#include "reviews/suggestion.h"

#include <cstdio>

#include "reviews/reviews.h"
#include "util/text.h"

namespace orvane::service {

namespace {

// Holds copies of the titles, because the sections it is filled from are a temporary that is gone
// once facts_of returns.
struct DayFacts {
  std::string date;
  std::vector<std::string> completed, worklog, changed, open, tomorrow;
  std::size_t captures = 0;
};

// The pointer leads into the caller's vector and is valid only as long as that is. A missing key
// gives null, which titles and facts_of both handle.
const ReviewSection* find(const std::vector<ReviewSection>& sections, const std::string& key) {
  for (const auto& s : sections)
    if (s.key == key) return &s;
  return nullptr;
}

// Accepts null for a missing section and then gives an empty list. With notes, an item "Plan"
// noted as "moved" becomes "Plan: moved"; an item without a note keeps its bare title.
std::vector<std::string> titles(const ReviewSection* s, bool with_notes) {
  std::vector<std::string> out;
  if (!s) return out;
  for (const auto& item : s->items) {
    std::string line = item.title;
    if (auto it = s->item_notes.find(item.id); with_notes && it != s->item_notes.end())
      line += ": " + it->second;
    out.push_back(std::move(line));
  }
  return out;
}

// The keys must match those review_sections produces, since a key that is not found silently
// counts as a section without items. Only the changes carry their notes.
DayFacts facts_of(const std::vector<ReviewSection>& sections, const std::string& date) {
  DayFacts f;
  f.date = date;
  f.completed = titles(find(sections, "completed"), false);
  f.worklog = titles(find(sections, "worklog"), false);
  f.changed = titles(find(sections, "changed"), true);
  f.open = titles(find(sections, "open"), false);
  f.tomorrow = titles(find(sections, "tomorrow"), false);
  if (auto* c = find(sections, "captures")) f.captures = c->items.size();
  return f;
}

// What the user wrote, then each fact as a bullet unless the text already names it.
std::string merged(const std::string& draft, const std::vector<std::string>& lines) {
  std::string out = trim(draft);
  for (const auto& line : lines) {
    // The search covers the draft and the bullets added so far, so a title that is both completed
    // and logged is listed once.
    if (!out.empty() && out.find(line) != std::string::npos) continue;
    out += (out.empty() ? "" : "\n") + std::string("- ") + line;
  }
  return out;
}

// Works on top of the user's draft: each text starts with what was written and only gains lines.
// Completed items and logged work share the first text.
ClosingTexts local_draft(const DayFacts& f, const ClosingTexts& draft, Language language) {
  std::vector<std::string> done = f.completed;
  done.insert(done.end(), f.worklog.begin(), f.worklog.end());
  ClosingTexts t;
  t.avancou = merged(draft.avancou, done);
  t.decisao = merged(draft.decisao, f.changed);
  t.pendentes = merged(draft.pendentes, f.open);
  if (f.captures > 0) {
    const std::string line = format_message(
        language == Language::Portuguese ? "- {0} captura(s) na Inbox aguardando processamento."
                                         : "- {0} capture(s) in the Inbox awaiting processing.",
        {std::to_string(f.captures)});
    // The whole sentence is looked for, number included, so asking again with an unchanged count
    // does not add it twice.
    if (t.pendentes.find(line) == std::string::npos)
      t.pendentes += (t.pendentes.empty() ? "" : "\n") + line;
  }
  t.amanha = merged(draft.amanha, f.tomorrow);
  return t;
}

// The field names spelled out here are the ones parse_answer demands; an answer that lacks one of
// them is dropped as a whole.
std::string system_prompt(Language language) {
  return std::string(
             "You help a person write the short end-of-day record of their personal GTD system. "
             "Answer with one JSON object and nothing else. It has four string fields: "
             "\"avancou\" (what moved forward), \"decisao\" (an issue or decision of the day), "
             "\"pendentes\" (what remains open, with its next step) and \"amanha\" (what is "
             "already set for tomorrow). Each is a short Markdown list of at most six bullets, "
             "built only from the facts given; keep what the person already wrote in the draft. "
             "Write in ") +
         (language == Language::Portuguese ? "Brazilian Portuguese." : "English.");
}

std::string user_prompt(const DayFacts& f, const ClosingTexts& draft) {
  const json facts = {{"date", f.date},
                      {"completed", f.completed},
                      {"unplanned_work", f.worklog},
                      {"changed", f.changed},
                      {"still_open", f.open},
                      {"set_for_tomorrow", f.tomorrow},
                      {"captures_waiting", f.captures},
                      {"draft",
                       {{"avancou", draft.avancou},
                        {"decisao", draft.decisao},
                        {"pendentes", draft.pendentes},
                        {"amanha", draft.amanha}}}};
  // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
  // default handler would throw on them.
  return facts.dump(2, ' ', false, json::error_handler_t::replace);
}

// The four texts from a model's answer: a JSON object, possibly inside a code fence.
std::optional<ClosingTexts> parse_answer(const std::string& answer) {
  // Taking the text from the first opening brace to the last closing one drops a code fence or a
  // sentence around the object.
  const auto open = answer.find('{');
  const auto close = answer.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  // Parsing with exceptions off turns bad JSON into a discarded value, which is not an object and
  // so ends in the return below.
  const json parsed = json::parse(answer.substr(open, close - open + 1), nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  ClosingTexts t;
  // All or nothing: one missing or non-string field rejects the answer, while an empty string is
  // accepted.
  for (auto [key, field] : {std::pair{"avancou", &t.avancou}, std::pair{"decisao", &t.decisao},
                            std::pair{"pendentes", &t.pendentes}, std::pair{"amanha", &t.amanha}}) {
    if (!parsed.contains(key) || !parsed[key].is_string()) return std::nullopt;
    *field = trim(parsed[key].get<std::string>());
  }
  return t;
}

// Lenient on purpose of the fallback: a missing draft, or a field that is not text, counts as
// empty instead of failing the request.
ClosingTexts draft_of(const json& body) {
  ClosingTexts d;
  if (!body.contains("draft") || !body["draft"].is_object()) return d;
  const json& draft = body["draft"];
  auto text = [&](const char* key) {
    return draft.contains(key) && draft[key].is_string() ? draft[key].get<std::string>() : "";
  };
  return {text("avancou"), text("decisao"), text("pendentes"), text("amanha")};
}

}  // namespace

json ClosingSuggestion::to_json() const {
  json out = {{"source", source},
              {"avancou", texts.avancou},
              {"decisao", texts.decisao},
              {"pendentes", texts.pendentes},
              {"amanha", texts.amanha}};
  // The keys for model and note are left out when unset, not sent as null.
  if (model) out["model"] = *model;
  if (note) out["note"] = *note;
  return out;
}

// Errors come only from loading the review or from a review of another kind. Once the facts are
// gathered, trouble with the model changes the source and the note but still gives a successful
// result.
Result<ClosingSuggestion> suggest_closing(Items& items, const std::string& review_id,
                                          const json& body, Language language,
                                          const std::optional<ChatModel>& model) {
  const LoadedReview loaded = TRY(load_review(items, review_id));
  if (loaded.review.subtype != "daily_close")
    return fail(400, "Sugestão disponível apenas para o fechamento do dia.");
  const ClosingTexts draft = draft_of(body);
  const DayFacts facts = facts_of(
      review_sections({items, ReviewKind::DailyClose, loaded.period, language, loaded.review.id}),
      loaded.period.name);
  ClosingSuggestion local{"local", std::nullopt, std::nullopt, local_draft(facts, draft, language)};
  // Without a model the local draft goes out with no note, so a note tells the client that a model
  // was asked in vain.
  if (!model) return local;

  auto answer = ask_chat(*model, system_prompt(language), user_prompt(facts, draft));
  std::optional<ClosingTexts> texts;
  if (answer) texts = parse_answer(*answer);
  if (texts) return ClosingSuggestion{"ai", model->model, std::nullopt, *texts};
  // The actual reason goes to the service's error output only; the user gets the general note
  // below. Both a failed call and an answer that parse_answer refused end up here.
  std::fprintf(stderr, "orvane-service: the model's suggestion was not used (%s)\n",
               answer ? "its answer is not the four texts" : answer.error().c_str());
  local.note = "A IA não respondeu agora; este rascunho foi montado com os dados do dia.";
  return local;
}

}  // namespace orvane::service

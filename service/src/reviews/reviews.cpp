/*
 * Carries a review through its life: started as a draft, saved, activated, completed with a
 * snapshot of its evidence, and reopened for correction. Each operation on an existing review goes
 * through load_review first, which settles its kind and period and supplies the error messages.
 * Content, snapshot and status are written in separate steps, with history events beside the
 * content and snapshot writes, so callers need to wrap a change in one transaction. Completed
 * reviews refuse edits until reopened. Loaded items are copies, so the code loads again after a
 * write when it needs the current record.
 */
#include "reviews/reviews.h"

#include <cctype>

#include "items/limits.h"
#include "reviews/sql.h"
#include "util/text.h"

namespace orvane::service {

namespace {

// Shared by saving, activating and completing, which answer 409 with it.
constexpr const char* kAlreadyCompleted =
    "Revisão já concluída. Reabra para corrigir, registrando a mudança.";

std::optional<Item> review_of(Items& items, ReviewKind kind, const std::string& period) {
  return review_of_period(items, kind_name(kind), period);
}

// A missing, null or empty date means the account's today. Anything else must be an ISO date
// string, and the refusal is worded for the kind: the number 5 for a weekly review gives "Período
// semanal inválido: 5."
Result<std::string> asked_date(Items& items, ReviewKind kind, const json& body) {
  if (!body.contains("date") || body["date"].is_null() ||
      (body["date"].is_string() && body["date"].get<std::string>().empty()))
    return items.today();
  const json& v = body["date"];
  if (v.is_string() && is_iso_date(v.get<std::string>())) return v.get<std::string>();
  const std::string shown = v.is_string() ? v.get<std::string>() : v.dump();
  if (kind == ReviewKind::Weekly)
    return fail(400, format_message("Período semanal inválido: {0}.", {shown}));
  if (kind == ReviewKind::Monthly)
    return fail(400, format_message("Período mensal inválido: {0}.", {shown}));
  return fail(400,
              format_message("Data inválida em {0}: \"{1}\" (use AAAA-MM-DD).", {"date", shown}));
}

// The stored snapshot (a JSON string) as its text.
std::optional<std::string> snapshot_text(const Item& review) {
  if (!review.snapshot) return std::nullopt;
  // Parsing runs with exceptions off. Text that is not valid JSON yields a discarded value, which
  // is not a string, so the stored text is returned as it stands.
  const json parsed = json::parse(*review.snapshot, nullptr, false);
  return parsed.is_string() ? parsed.get<std::string>() : *review.snapshot;
}

// Whole texts go into history: a review's record is short, and a correction must show
// what it replaced.
void set_content(Items& items, const Item& review, const std::string& content) {
  // Unchanged text writes neither the row nor an event. The comparison and the event's old value
  // both come from the passed review, so it must hold the content as it was before this write.
  if (content == review.content) return;
  items.db().run(reviews_sql::kSetContent, content, review.id, items.actor().account_id);
  items.add_event(review.id, "updated", std::string("content"), review.content, content,
                  std::string("Revisão atualizada."));
}

// Keeps the period's evidence and closes the review.
Result<void> close_with_snapshot(Items& items, const LoadedReview& loaded, Language language,
                                 const std::string& decisions, const std::string& status_note) {
  // This copy may be older than the text complete_review has just saved, which is why the content
  // and the item for the status change are loaded again below.
  const Item& review = loaded.review;
  std::string evidence = "# " + review.title + "\n\n";
  // A kind of ours keeps its sections as evidence; any other (an imported one) its record.
  if (review_kind(review.subtype.value_or("")))
    evidence += sections_evidence(
        review_sections({items, loaded.kind, loaded.period, language, review.id}));
  else
    evidence += TRY(items.load(review.id)).content + "\n";
  if (!decisions.empty())
    evidence += std::string("\n## ") +
                (language == Language::Portuguese ? "Decisões adotadas" : "Decisions adopted") +
                "\n\n" + decisions + "\n";
  // Stored as a JSON string, quotes and escapes included; snapshot_text undoes this.
  items.db().run(reviews_sql::kSetSnapshot, json(evidence).dump(), review.id,
                 items.actor().account_id);
  // The old value comes from the copy loaded before the write, so completing again after a
  // correction keeps the earlier snapshot in history. On a first completion there is none.
  items.add_event(review.id, "snapshot", std::string("snapshot"), snapshot_text(review), evidence,
                  std::string("Retrato do período registrado."));
  const Item current = TRY(items.load(review.id));
  items.set_status(current, "completed", status_note);
  return {};
}

}  // namespace

Result<StartedReview> start_review(Items& items, const json& body, Language language) {
  const std::string name =
      body.contains("kind") && body["kind"].is_string() ? body["kind"].get<std::string>() : "";
  // A missing or non-string kind arrives here as an empty name and takes the same check as an
  // unknown one.
  const auto kind = review_kind(name);
  if (!kind) return fail(400, "Tipo de revisão inválido.");
  const std::string date = TRY(asked_date(items, *kind, body));
  // Days of one period share its name: 2025-03-10 and 2025-03-14 both give 2025-W11 for a weekly
  // review, so the second start finds the first review and returns it with created false.
  const Period period = period_of(*kind, date);
  if (auto existing = review_of(items, *kind, period.name))
    return StartedReview{std::move(*existing), false};

  const json draft = {{"type", "review"},
                      {"subtype", name},
                      {"status", "draft"},
                      {"title", kind_label(*kind, language) + " — " + period.name}};
  const Item created =
      TRY(items.create(draft, format_message("Revisão iniciada ({0} {1}).", {name, period.name})));
  // The draft carries no period, so it is set right after creation. Until then review_of could not
  // find this review, and the two writes must succeed or fail together.
  items.db().run(reviews_sql::kSetPeriod, period.name, created.id, items.actor().account_id);
  // Loaded again so that the returned item includes the period.
  const Item review = TRY(items.load(created.id));
  return StartedReview{review, true};
}

Result<LoadedReview> load_review(Items& items, const std::string& id) {
  auto item = items.load(id);
  if (!item) return fail(404, format_message("Revisão {0} não encontrada.", {id}));
  if (item->type != "review") return fail(400, "Registro não é uma revisão.");
  const auto kind = review_kind(item->subtype.value_or(""));
  // Reviews of other kinds (imported ones) have no sections of ours; they still read,
  // save, complete and reopen like the weekly one.
  const ReviewKind k = kind.value_or(ReviewKind::Weekly);
  // The stored period counts only for one of our kinds and when it parses. Otherwise the period
  // around today stands in, which for an imported review is the current week.
  std::optional<Period> period;
  if (kind && item->period) period = parse_period(k, *item->period);
  if (!period) period = period_of(k, items.today());
  return LoadedReview{std::move(*item), k, *period};
}

Result<std::string> read_review(Items& items, const std::string& id, Language language) {
  const LoadedReview loaded = TRY(load_review(items, id));
  // Already JSON text, so it is joined with the sections below without being parsed. Sections are
  // gathered anew on each read; an imported review gets an empty list.
  const std::string review = TRY(items.read_full(id));
  std::string sections = "[]";
  if (review_kind(loaded.review.subtype.value_or("")))
    sections = sections_json(
        items, review_sections({items, loaded.kind, loaded.period, language, loaded.review.id}));
  return "{\"review\":" + review + ",\"sections\":" + sections + "}";
}

Result<Item> save_review_content(Items& items, const std::string& id, const json& body) {
  const LoadedReview loaded = TRY(load_review(items, id));
  if (loaded.review.status == "completed") return fail(409, kAlreadyCompleted);
  if (!body.contains("content") || !body["content"].is_string())
    return fail(400, "Corpo JSON inválido.");
  // Sizes are checked before anything is written.
  TRY_OK(check_text_sizes(body));
  const std::string content = body["content"];
  // Saving the same text returns early, without an event or a touch.
  if (content == loaded.review.content) return loaded.review;
  set_content(items, loaded.review, content);
  items.touch(id);
  return items.load(id);
}

Result<Item> activate_review(Items& items, const std::string& id) {
  const LoadedReview loaded = TRY(load_review(items, id));
  if (loaded.review.status == "completed") return fail(409, kAlreadyCompleted);
  // Activating an active review changes nothing and still returns it.
  if (loaded.review.status != "active") items.set_status(loaded.review, "active", "");
  return items.load(id);
}

Result<Item> complete_review(Items& items, const std::string& id, const json& body,
                             Language language) {
  const LoadedReview loaded = TRY(load_review(items, id));
  if (loaded.review.status == "completed") return fail(409, kAlreadyCompleted);
  // Both fields are checked before any write. Null is accepted and treated as absent: content then
  // stays as stored, and decisions are empty.
  if (body.contains("content") && !body["content"].is_null() && !body["content"].is_string())
    return fail(400, "Corpo JSON inválido.");
  if (body.contains("decisions") && !body["decisions"].is_null() && !body["decisions"].is_string())
    return fail(400, "Corpo JSON inválido.");
  std::string content = body.contains("content") && body["content"].is_string()
                            ? body["content"].get<std::string>()
                            : loaded.review.content;
  const std::string decisions = body.contains("decisions") && body["decisions"].is_string()
                                    ? trim(body["decisions"].get<std::string>())
                                    : "";
  // The decisions become part of the record, where the completed review shows them.
  if (!decisions.empty()) {
    // Trailing whitespace goes so that one blank line precedes the heading: "Good week.\n\n"
    // becomes "Good week.\n\n## Decisions adopted" and so on. The cast is needed because isspace
    // is undefined for negative values, which the bytes of accented letters can be where char is
    // signed.
    while (!content.empty() && std::isspace(static_cast<unsigned char>(content.back())))
      content.pop_back();
    content += std::string(content.empty() ? "" : "\n\n") + "## " +
               (language == Language::Portuguese ? "Decisões adotadas" : "Decisions adopted") +
               "\n\n" + decisions + "\n";
  }
  // Checks the joined text, since the decisions add to its length.
  TRY_OK(check_text_sizes(json{{"content", content}}));
  // Must come before the snapshot: an imported review's evidence is its content, loaded again from
  // the database.
  set_content(items, loaded.review, content);
  TRY_OK(close_with_snapshot(items, loaded, language, decisions,
                             "Revisão concluída com retrato do período."));

  // Closing the day closes its opening too, with the opening's own evidence.
  if (loaded.kind == ReviewKind::DailyClose && loaded.review.subtype == "daily_close") {
    // Both daily kinds name their period by the day, so the closing's name finds the opening. One
    // already completed is left alone. A failure here is returned as the failure of the whole
    // completion.
    if (auto opening = review_of(items, ReviewKind::DailyOpen, loaded.period.name);
        opening && opening->status != "completed") {
      const LoadedReview open{*opening, ReviewKind::DailyOpen,
                              period_of(ReviewKind::DailyOpen, loaded.period.first)};
      TRY_OK(close_with_snapshot(items, open, language, "", "Abertura fechada junto com o dia."));
    }
  }
  return items.load(id);
}

Result<Item> reopen_review(Items& items, const std::string& id) {
  const LoadedReview loaded = TRY(load_review(items, id));
  if (loaded.review.status != "completed")
    return fail(409, "Somente revisões concluídas podem ser reabertas.");
  // The snapshot is not cleared here; the next completion replaces it and records the old one in
  // history.
  items.set_status(loaded.review, "active",
                   "Revisão reaberta para correção; o retrato anterior é preservado no histórico.");
  return items.load(id);
}

}  // namespace orvane::service

// Event briefs composed from the user's own records: who comes and what is open with
// them, and what the last meetings of the series said. Markdown, with the records it
// read as sources; cut to a size limit, which the answer says.
#include <cstdio>

#include "calendar/calendar.h"
#include "calendar/sql.h"
#include "util/clock.h"

namespace orvane::service {

namespace {

// What a brief may hold of the records; the rest is only in the records themselves.
constexpr std::size_t kBriefLimit = 12000;
// In bytes, for the notes of one meeting, so that a long set of minutes does not use up the whole
// brief.
constexpr std::size_t kMeetingExcerpt = 1200;

// Collects the text and its sources side by side. The two are independent: a refused line does not
// stop a source from being added, so callers that want only what was written must check line()
// first.
class BriefWriter {
 public:
  // False once the limit is reached (the line is not written).
  bool line(const std::string& text) {
    // The extra 1 is the newline. A refused line leaves the text as it was, so a shorter one may
    // still fit later.
    if (out_.size() + text.size() + 1 > kBriefLimit) {
      truncated_ = true;
      return false;
    }
    out_ += text + "\n";
    return true;
  }
  void source(const std::string& id, const std::string& title) {
    // A record met twice, such as a person behind two participants, is listed once, with its first
    // title.
    for (const auto& s : sources_)
      if (s["id"] == id) return;
    sources_.push_back({{"id", id}, {"title", title}, {"url", "/i/" + id}});
  }
  void mark_truncated() { truncated_ = true; }
  bool truncated() const { return truncated_; }
  const std::string& text() const { return out_; }
  json sources() const { return sources_; }

 private:
  std::string out_;
  bool truncated_ = false;
  json sources_ = json::array();
};

std::string dated(const json& v) {
  return v.is_string() ? v.get<std::string>() : "";
}

std::string brief_prompt(const std::string& locale) {
  // A prefix test: "en" and "en-US" give English, any other locale Portuguese.
  const bool english = locale.rfind("en", 0) == 0;
  return std::string(
             "You prepare the user for a meeting. Write a short brief in Markdown from the "
             "facts you are given and nothing else: who comes, what is open with them, "
             "what earlier meetings of the series decided, and what to bring up. Do not "
             "invent people, dates or commitments. Write in ") +
         (english ? "English." : "Brazilian Portuguese.");
}

// The longest start of `text` of at most `limit` bytes that ends between two characters.
std::string cut_at(const std::string& text, std::size_t limit) {
  // Requires text longer than limit, which both callers check, since the loop reads text[limit].
  // UTF-8 continuation bytes look like 10xxxxxx: if a two-byte "é" fills bytes 1199 and 1200 and
  // the limit is 1200, end steps back to 1199 and the whole character is left out.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

Result<json> Calendar::brief(Database& db, const std::string& account_id,
                             const std::string& event_id, const std::string& scope,
                             const std::string& locale) {
  json ctx = TRY(event_context(db, account_id, event_id, scope));
  const json& event = ctx["event"];
  // A series brief has nothing to report on for an event outside a series, so it is refused rather
  // than answered empty.
  if (scope == "series" && !event["series_id"].is_string())
    return fail(400, "Pedido da agenda inválido.");
  BriefWriter w;
  w.line("## " + event["title"].get<std::string>());
  w.line("");
  // "series" skips the people sections and "people" skips the earlier meetings; any other scope
  // that event_context accepts gets both.
  if (scope != "series") {
    w.line("### Participantes");
    if (ctx["participants"].empty()) w.line("- Nenhum participante além de você.");
    for (const auto& p : ctx["participants"]) {
      std::string line = "- " + p["name"].get<std::string>();
      if (p["person_id"].is_string()) {
        line += " — " + p["person_name"].get<std::string>();
        w.source(p["person_id"], p["person_name"]);
      } else {
        line += " (pessoa não vinculada)";
      }
      w.line(line);
    }
    w.line("");
    w.line("### Pendências com os participantes");
    if (ctx["open_items"].empty()) w.line("- Nenhuma pendência vinculada às pessoas.");
    for (const auto& item : ctx["open_items"]) {
      std::string line =
          "- " + item["title"].get<std::string>() + " (" + item["type"].get<std::string>();
      if (item["due_date"].is_string()) line += ", prazo " + dated(item["due_date"]);
      if (item["follow_up_date"].is_string())
        line += ", follow-up " + dated(item["follow_up_date"]);
      // The source is added only after its line was written, so an item that did not fit is not
      // cited.
      if (!w.line(line + ")")) break;
      w.source(item["id"], item["title"]);
    }
    w.line("");
  }
  if (scope != "people") {
    w.line("### Reuniões anteriores");
    auto st = db.prepare(calendar_sql::kSeriesMeetings);
    st.bind_all(account_id, event_id,
                event["series_id"].is_string()
                    ? std::optional(event["series_id"].get<std::string>())
                    : std::nullopt);
    bool any = false;
    while (st.step()) {
      // Set before the line is tried, so that a meeting that does not fit is not reported as no
      // meeting at all.
      any = true;
      const std::string when = st.is_null(2) ? "" : " (" + st.text(2).substr(0, 10) + ")";
      if (!w.line("- **" + st.text(1) + "**" + when)) break;
      w.source(st.text(0), st.text(1));
      std::string notes = st.text(3);
      if (notes.size() > kMeetingExcerpt) {
        notes = cut_at(notes, kMeetingExcerpt) + "…";
        // The writer notices only lines it refuses; a shortened excerpt has to be reported by
        // hand.
        w.mark_truncated();
      }
      if (!notes.empty()) {
        std::string quoted;
        // Each newline in the notes gets the quote prefix again, so later lines stay inside the
        // quote under the bullet. This adds four bytes per newline after the excerpt was cut,
        // which line() still counts.
        for (char c : notes) quoted += c == '\n' ? std::string("\n  > ") : std::string(1, c);
        if (!w.line("  > " + quoted)) break;
      }
    }
    if (!any) w.line("- Nenhuma ata ou reunião vinculada a esta recorrência.");
  }
  std::string content = w.text();
  bool truncated = w.truncated();
  if (model_) {
    // The model sees only the composed text, so what was cut from it is missing from the answer
    // too, and the truncated flag is kept.
    auto answer = ask_chat(*model_, brief_prompt(locale), content);
    // An error or a blank answer leaves the composed text in place: the brief does not depend on
    // the model.
    if (answer && answer->find_first_not_of(" \t\r\n") != std::string::npos) {
      content = std::move(*answer);
      if (content.size() > kBriefLimit) {
        content = cut_at(content, kBriefLimit);
        truncated = true;
      }
    } else
      std::fprintf(stderr, "orvane-service: the model's brief was not used (%s)\n",
                   answer ? "an empty answer" : answer.error().c_str());
  }
  // The sources are the records read for the composed text, even when the model rewrote it.
  return json{{"content", content},
              {"generated_at", now_iso()},
              {"coverage", {{"truncated", truncated}}},
              {"sources", w.sources()}};
}

}  // namespace orvane::service

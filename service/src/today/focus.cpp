/*
 * Sets, moves and clears an item's focus date, and turns a piece of free text into a finished
 * action. The two focus functions load the item and check it, then write the column, an event and
 * a touch, in that order; a refusal comes before the first write. log_work only builds a draft and
 * leaves storing it to Items::create.
 */
#include "today/focus.h"

#include "items/limits.h"
#include "today/sql.h"
#include "util/text.h"

namespace orvane::service {

Result<void> add_focus(Items& items, const json& body) {
  if (!body.contains("id") || !body["id"].is_string()) return fail(400, "Corpo JSON inválido.");
  const std::string id = body["id"];
  const json date_value = body.contains("date") ? body["date"] : json(nullptr);
  const auto date = TRY(Items::date_value("date", date_value));
  if (!date) return fail(400, "Data do foco é obrigatória.");
  const Item item = TRY(items.load(id));
  if (item.closed()) return fail(400, "Este item já foi encerrado ou promovido.");
  // Asking again for the day the item already has succeeds with no write, so a repeated request
  // adds no history entry.
  if (item.focus_date == date) return {};

  // With two other items on the day the count is 2 and this one goes in; with three, 3 >=
  // kFocusPerDay refuses it.
  auto st = items.db().prepare(today_sql::focus_count());
  st.bind(1, items.actor().account_id).bind(2, *date).bind(3, id);
  st.step();
  if (st.integer(0) >= kFocusPerDay)
    return fail(400,
                "Os três focos do dia já foram escolhidos. Remova um antes de adicionar outro.");

  items.db().run(today_sql::kSetFocus, *date, id, items.actor().account_id);
  // `item` was loaded before the update, so its focus_date is still the old day and a move records
  // both.
  items.add_event(id, "updated", std::string("focus_date"), item.focus_date, *date,
                  std::string("Selecionado como foco do dia."));
  items.touch(id);
  return {};
}

Result<void> remove_focus(Items& items, const std::string& id) {
  const Item item = TRY(items.load(id));
  if (!item.focus_date) return {};
  items.db().run(today_sql::kSetFocus, nullptr, id, items.actor().account_id);
  items.add_event(id, "updated", std::string("focus_date"), item.focus_date, std::nullopt,
                  std::string("Removida do foco do dia."));
  items.touch(id);
  return {};
}

Result<Item> log_work(Items& items, const json& body) {
  const std::string text = body.contains("text") && body["text"].is_string()
                               ? trim(body["text"].get<std::string>())
                               : "";
  if (text.empty()) return fail(400, "Descreva o trabalho realizado.");
  std::string title = trim(text.substr(0, text.find('\n')));
  const std::size_t max_title = text_limit("title")->max_code_points;
  json draft = {{"type", "action"}, {"status", "done"}, {"source_kind", "worklog"}};
  if (code_point_count(title) > max_title) title = truncate_code_points(title, max_title);
  // Compared after the cut, so a single line that is too long also keeps its full text as content.
  if (title != text) draft["content"] = text;
  draft["title"] = title;
  return items.create(draft, std::string("Trabalho fora do plano."));
}

}  // namespace orvane::service

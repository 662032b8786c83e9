// The sections of the day opening and the day closing.
#include <algorithm>
#include <set>

#include "reviews/section_text.h"
#include "reviews/sql.h"
#include "util/clock.h"

namespace orvane::service {

std::vector<ReviewSection> daily_open_sections(const ReviewScope& scope);
std::vector<ReviewSection> daily_close_sections(const ReviewScope& scope);

namespace {

// `daily_open_sections` reaches its sections by position, so the order here is tied to `out[0]`
// through `out[8]` there. Moving or inserting a row means changing those indexes too.
constexpr SectionText kOpen[] = {
    {"goals", "Goals — revisar primeiro", "Goals — review first",
     "Leia os goals ativos: o que precisa da sua atenção hoje?",
     "Read your active goals: what needs your attention today?"},
    {"projects", "Projetos que precisam de atenção", "Projects needing attention",
     "Projetos sem próxima ação, com prazo vencido, bloqueados ou com revisão marcada.",
     "Projects without a next action, overdue, blocked or due for review."},
    {"due", "Prazos de hoje e vencidos", "Due today and overdue",
     "Compromissos com prazo real até hoje.", "Commitments with an actual due date up to today."},
    {"follow_ups", "Follow-ups de hoje e vencidos", "Follow-ups due today and overdue",
     "Esperas a cobrar até hoje.", "Waiting-fors to chase up to today."},
    {"meetings", "Reuniões de hoje", "Today's meetings", "Reuniões marcadas para hoje no seu fuso.",
     "Meetings set for today in your time zone."},
    {"agendas", "Pautas das pessoas de hoje", "Agenda items for today's people",
     "Pautas abertas com as pessoas que você encontra hoje.",
     "Open agenda items with the people you meet today."},
    {"focus", "Foco — até três ações", "Focus — up to three actions",
     "Até três ações para hoje; foco não cria prazo.",
     "Up to three actions for today; focus does not create a due date."},
    {"yesterday", "Pendências do dia anterior", "Previous day's open items",
     "Foco de ontem que continua aberto.", "Yesterday's focus that is still open."},
    {"inbox", "Inbox", "Inbox", "Capturas aguardando processamento.",
     "Captures awaiting processing."},
};

// The order is tied to `out[0]` through `out[5]` in `daily_close_sections`, in the same way as the
// opening's table.
constexpr SectionText kClose[] = {
    {"completed", "O que aconteceu", "What happened", "Concluídas e reuniões do dia.",
     "Items completed and meetings held today."},
    {"changed", "O que mudou", "What changed",
     "Itens iniciados, delegados, bloqueados ou que perderam relevância.",
     "Items started, delegated, blocked or no longer relevant."},
    {"open", "O que ficou aberto", "What remains open",
     "Focos e prazos do dia ainda abertos: decida o que acontece com cada um.",
     "The day's focus and due items still open: decide what happens to each."},
    {"captures", "O que falta capturar", "What needs capturing", "Capturas pendentes na Inbox.",
     "Pending Inbox captures."},
    {"worklog", "Trabalho fora do plano", "Unplanned work", "O que foi feito e não estava no foco.",
     "What you did outside your focus items."},
    {"tomorrow", "Já marcado para amanhã", "Already scheduled for tomorrow",
     "Focos, prazos e follow-ups do dia seguinte.",
     "Focus, due dates and follow-ups for the next day."},
};

// A closed item in some other status stays out of the completed section, and can then still show
// up among the changed ones.
bool done_like(const Item& item) {
  return item.status == "done" || item.status == "resolved" || item.status == "completed";
}

// Appends the items not yet listed.
void add_unique(std::vector<Item>& to, std::vector<Item> more) {
  // Items are compared by id against the growing list, so a duplicate inside `more` is dropped as
  // well and the first copy wins. The scan is linear for each item, which suits short lists.
  for (auto& item : more) {
    const bool seen =
        std::any_of(to.begin(), to.end(), [&](const Item& i) { return i.id == item.id; });
    if (!seen) to.push_back(std::move(item));
  }
}

// "note" when the change has one, else "field: before → after".
std::string change_note(const Statement& st) {
  // Reads a row of `kEventsBetween`: 1 is the event, 2 the field, 3 and 4 the values before and
  // after, 5 the note. An empty note counts as none, and the event stands in for a missing field.
  // With field `due_date`, no earlier value and a later one of 2024-05-03, the text is "due_date:
  // — → 2024-05-03".
  if (auto note = st.optional_text(5); note && !note->empty()) return *note;
  const std::string field = st.optional_text(2).value_or(st.text(1));
  return field + ": " + st.optional_text(3).value_or("—") + " → " +
         st.optional_text(4).value_or("—");
}

}  // namespace

// Makes every section first, in table order, then fills each from `Day` or from a query of its
// own. A section with nothing to show stays in the answer with no items.
std::vector<ReviewSection> daily_open_sections(const ReviewScope& scope) {
  Day day(scope.items, scope.period.first, scope.language);
  std::vector<ReviewSection> out;
  // All sections are pushed before the references below are taken. A later push_back on `out`
  // could reallocate it and leave them dangling.
  for (const auto& text : kOpen) out.push_back(make_section(text, scope.language));
  auto& goals = out[0];
  auto& projects = out[1];
  auto& due = out[2];
  auto& follow_ups = out[3];
  auto& meetings = out[4];
  auto& agendas = out[5];
  auto& focus = out[6];
  auto& yesterday = out[7];
  auto& inbox = out[8];
  goals.items = day.goals();
  for (auto& p : day.projects_attention()) {
    std::string why;
    for (const auto& r : p.reasons) why += (why.empty() ? "" : "; ") + r;
    // The note is stored before the move in the next line, because the project's id is its key.
    // Two reasons are joined as "first; second".
    projects.item_notes[p.project.id] = why;
    projects.items.push_back(std::move(p.project));
  }
  due.items = day.due();
  follow_ups.items = day.follow_ups();
  meetings.items = day.meetings();
  {
    auto st = scope.items.db().prepare(reviews_sql::agendas_of_meeting_people());
    st.bind(1, scope.items.actor().account_id)
        .bind(2, day.bounds().start_utc)
        .bind(3, day.bounds().end_utc);
    // The person's name is selected right after the item's own columns. As columns count from
    // zero, its index equals the number of item columns.
    const int name = static_cast<int>(item_column_count());
    while (st.step()) {
      Item item = read_item(st);
      const std::string person = st.text(name);
      // The query can return an item once per person met, so the note grows while the item is
      // added a single time. The lookup creates an empty note on the first row: rows for Ana and
      // then Bia give "with Ana", then "with Ana, Bia".
      auto& note = agendas.item_notes[item.id];
      note += (note.empty() ? say(scope.language, "com ", "with ") : ", ") + person;
      if (std::none_of(agendas.items.begin(), agendas.items.end(),
                       [&](const Item& i) { return i.id == item.id; }))
        agendas.items.push_back(std::move(item));
    }
  }
  focus.items = day.focus();
  yesterday.items = day.yesterday_focus();
  inbox.items = day.inbox();
  return out;
}

// The order of the steps matters: the completed and worklog sections must be filled before `told`
// is built from them, and `told` before the events are read.
std::vector<ReviewSection> daily_close_sections(const ReviewScope& scope) {
  Day day(scope.items, scope.period.first, scope.language);
  std::vector<ReviewSection> out;
  for (const auto& text : kClose) out.push_back(make_section(text, scope.language));
  auto& completed = out[0];
  auto& changed = out[1];
  auto& open = out[2];
  auto& captures = out[3];
  auto& worklog = out[4];
  auto& tomorrow = out[5];

  std::vector<Item> closed = day.closed(ClosedPart::WithoutWorklog);
  // Copies rather than moves, and keeps only the finished statuses. The worklog entries are
  // fetched separately into their own section.
  for (auto& item : closed)
    if (done_like(item)) completed.items.push_back(item);
  // A meeting of the day that was also closed today is already in the list, so it is merged by id.
  add_unique(completed.items, day.meetings());
  worklog.items = day.closed(ClosedPart::WorklogOnly);

  // Items changed during the day, latest change first; what is already told as
  // completed or as unplanned work is not repeated here.
  std::set<std::string> told;
  for (const auto& i : completed.items) told.insert(i.id);
  for (const auto& i : worklog.items) told.insert(i.id);
  // The review being written would otherwise report its own changes.
  told.insert(scope.review_id);
  std::vector<std::string> ids;
  {
    // The note of an item's latest change that has one (a move, a follow-up), else a
    // plain "field: before → after" of its latest change.
    std::set<std::string> noted;
    auto st = scope.items.db().prepare(reviews_sql::kEventsBetween);
    st.bind(1, scope.items.actor().account_id)
        .bind(2, day.bounds().start_utc)
        .bind(3, day.bounds().end_utc);
    while (st.step()) {
      const std::string id = st.text(0);
      // Rows come latest first, so once an item has a note from an event, older events must not
      // replace it.
      if (told.count(id) || noted.count(id)) continue;
      const bool has_note = st.optional_text(5).value_or("") != "";
      if (!changed.item_notes.count(id)) {
        // The limit counts distinct items, and the loop goes on after reaching it because older
        // rows can still supply the note of an item already in `ids`.
        if (ids.size() == static_cast<std::size_t>(kSectionLimit)) continue;
        ids.push_back(id);
      }
      // Say the latest event is a plain status change and an older one carries a note. The first
      // row stores the "before → after" text, the second overwrites it with the note, and `noted`
      // then stops any further row.
      if (has_note || !changed.item_notes.count(id)) changed.item_notes[id] = change_note(st);
      if (has_note) noted.insert(id);
    }
  }
  if (!ids.empty()) {
    auto st = scope.items.db().prepare(reviews_sql::items_by_ids(ids.size()));
    st.bind(1, scope.items.actor().account_id);
    // Parameter 1 is the account, so the id at index 0 goes to parameter 2.
    for (std::size_t k = 0; k < ids.size(); ++k) st.bind(static_cast<int>(k + 2), ids[k]);
    std::map<std::string, Item> found;
    while (st.step()) {
      Item item = read_item(st);
      // Leaving these out of `found` removes them from the list and, in the clean-up below, from
      // the notes.
      if (item.type == "review" || item.type == "capture") continue;
      // The map entry builds its key before its value, so the id is copied before the item is
      // moved from.
      found.emplace(item.id, std::move(item));
    }
    // Walking `ids` instead of the query's rows keeps the order of latest change. An id that the
    // query did not return is skipped.
    for (const auto& id : ids)
      if (auto it = found.find(id); it != found.end())
        changed.items.push_back(std::move(it->second));
    // Drops notes whose item is not listed. The items were moved out of `found` above, but its
    // keys are still there to test against. `erase` returns the next valid iterator, so the loop
    // advances in its own body.
    for (auto it = changed.item_notes.begin(); it != changed.item_notes.end();)
      it = found.count(it->first) ? std::next(it) : changed.item_notes.erase(it);
  }

  open.items = day.focus();
  // Focus items come first, followed by those due on exactly this date. The date test discards
  // whatever else `set_for` returns, and an item that is both in focus and due today appears once.
  for (auto& item : day.set_for(day.bounds().date))
    if (item.due_date == day.bounds().date) add_unique(open.items, {item});
  captures.items = day.inbox();
  tomorrow.items = day.set_for(next_day(day.bounds().date));
  return out;
}

}  // namespace orvane::service

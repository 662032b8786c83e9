// The sections of the weekly and the monthly review, one per step of each.
#include "reviews/section_text.h"
#include "reviews/sql.h"
#include "util/clock.h"

namespace orvane::service {

// Declared here and again by hand in sections.cpp, which calls them. No shared header ties the
// two, so a change of signature has to be made in both places.
std::vector<ReviewSection> weekly_sections(const ReviewScope& scope);
std::vector<ReviewSection> monthly_sections(const ReviewScope& scope);

namespace {

// The order matters: weekly_sections fills these entries by position, out[0] for the Inbox up to
// out[7] for the priorities. Moving or inserting a row without renumbering there would put items
// under the wrong title.
constexpr SectionText kWeekly[] = {
    {"inbox", "Inbox e capturas", "Inbox and captures",
     "Esvazie a Inbox: cada captura vira ação, espera, someday, referência ou sai.",
     "Empty the Inbox: each capture becomes an action, a waiting-for, someday, a reference, or "
     "goes."},
    {"projects_without_next", "Projetos sem next", "Projects without a next action",
     "Todo projeto ativo precisa de uma próxima ação.",
     "Every active project needs a next action."},
    {"stalled", "Ações bloqueadas ou paradas", "Blocked or stalled actions",
     "Bloqueadas por outro item ou sem mudança há mais de 30 dias.",
     "Blocked by another item or unchanged for more than 30 days."},
    {"waiting_incomplete", "Waiting incompleto", "Incomplete waiting items",
     "Esperas sem responsável ou sem data de follow-up.",
     "Waiting-fors without someone responsible or without a follow-up date."},
    {"meetings_without_outcomes", "Reuniões sem encaminhamento", "Meetings without outcomes",
     "Reuniões da semana sem resultado registrado nem itens originados delas.",
     "This week's meetings with no recorded outcome and no items that came from them."},
    {"agendas", "Pautas por pessoa", "Agenda items by person",
     "Pautas abertas, para levar à próxima conversa com cada pessoa.",
     "Open agenda items to bring to your next conversation with each person."},
    {"someday", "Someday", "Someday", "Algo aqui merece virar compromisso agora? Algo deve sair?",
     "Does anything here deserve to become a commitment now? Should anything go?"},
    {"priorities", "Prioridades da próxima semana", "Next week's priorities",
     "Prazos, focos, follow-ups e revisões já marcados para a próxima semana.",
     "Due dates, focus, follow-ups and reviews already set for next week."},
};

// Filled by position in monthly_sections, out[0] to out[4], so rows and indexes must change
// together.
constexpr SectionText kMonthly[] = {
    {"goals", "Avanço dos goals", "Goal progress",
     "Cada goal ativo: o que foi concluído no mês e o que segue aberto.",
     "Each active goal: what was completed this month and what is still open."},
    {"projects_attention", "Projetos que consumiram atenção", "Projects that needed attention",
     "Projetos com mais mudanças no mês, contando as de seus itens.",
     "Projects with the most changes this month, counting those of their items."},
    {"obstacles", "Obstáculos repetidos", "Recurring obstacles",
     "Itens bloqueados e esperas cobradas mais de uma vez no mês.",
     "Blocked items and waiting-fors chased more than once this month."},
    {"decide", "Continuar, pausar, encerrar ou delegar", "Continue, pause, close or delegate",
     "Projetos ativos e pausados: decida o destino de cada um.",
     "Active and paused projects: decide what happens to each."},
    {"priorities", "Prioridades do próximo mês", "Next month's priorities",
     "Prazos, focos, follow-ups e revisões já marcados para o próximo mês.",
     "Due dates, focus, follow-ups and reviews already set for next month."},
};

// Widens the int constant to 64 bits for the binds and Value lists below.
std::int64_t limit() {
  return kSectionLimit;
}

// Appends blocked items and leaves a note for each. Both callers run it first and then use the
// note ids to skip items already listed, so an item with two reasons appears once, under its
// blocker.
void blocked_into(ReviewSection& s, const ReviewScope& scope) {
  auto st = scope.items.db().prepare(reviews_sql::blocked_items());
  st.bind(1, scope.items.actor().account_id).bind(2, limit());
  // The query's extra column follows the item's own. Columns count from 0, so the number of item
  // columns is also the index of the first one after them.
  const int blocker = static_cast<int>(item_column_count());
  while (st.step()) {
    Item item = read_item(st);
    // The note has to be stored before the move below, which may leave item.id empty.
    s.item_notes[item.id] = format_message(
        say(scope.language, "Bloqueado por {0}", "Blocked by {0}"), {st.text(blocker)});
    s.items.push_back(std::move(item));
  }
}

// Unlike Period::end, last is the final day itself: callers pass a Sunday or the last day of a
// month.
void upcoming_into(ReviewSection& s, const ReviewScope& scope, const std::string& first,
                   const std::string& last) {
  s.items = read_items(
      scope.items.db(), reviews_sql::upcoming(),
      {Value(scope.items.actor().account_id), Value(first), Value(last), Value(limit())});
}

}  // namespace

std::vector<ReviewSection> weekly_sections(const ReviewScope& scope) {
  const std::string& account = scope.items.actor().account_id;
  const std::string& zone = scope.items.actor().timezone;
  Database& db = scope.items.db();
  // Built on the week's first day rather than today, so an old review asks for the lists of its
  // own week.
  Day day(scope.items, scope.period.first, scope.language);
  std::vector<ReviewSection> out;
  for (const auto& text : kWeekly) out.push_back(make_section(text, scope.language));

  out[0].items = day.inbox();

  // projects_attention also returns projects that do have a next action; those are passed over
  // here.
  for (auto& p : day.projects_attention())
    if (!p.has_next_action) out[1].items.push_back(std::move(p.project));

  auto& stalled = out[2];
  blocked_into(stalled, scope);
  {
    // Unchanged for 30 days before the week ends.
    const std::string since = day_start_utc(add_days(scope.period.end, -30), zone);
    // For 2025-W11 the period ends at 2025-03-17, so the cutoff is the start of 2025-02-15 in the
    // account's time zone, expressed in UTC.
    auto rows = read_items(db, reviews_sql::stalled_actions(),
                           {Value(account), Value(since), Value(limit())});
    for (auto& item : rows) {
      // Blocked items were noted above. Without this check a blocked item that is also unchanged
      // would be listed twice and its blocker note overwritten.
      if (stalled.item_notes.count(item.id)) continue;
      // The first ten characters of the timestamp are its date.
      stalled.item_notes[item.id] =
          format_message(say(scope.language, "Sem mudança desde {0}", "Unchanged since {0}"),
                         {item.updated_at.substr(0, 10)});
      stalled.items.push_back(std::move(item));
    }
  }

  {
    auto st = db.prepare(reviews_sql::incomplete_waiting());
    st.bind(1, account).bind(2, limit());
    // Index of the column after the item's own; 0 there means nobody is responsible.
    const int has_owner = static_cast<int>(item_column_count());
    while (st.step()) {
      Item item = read_item(st);
      std::string note;
      if (st.integer(has_owner) == 0)
        note = say(scope.language, "sem responsável", "no one responsible");
      // The separator appears when both facts are missing: "no one responsible; no follow-up".
      // With an owner present the note is just "no follow-up".
      if (!item.follow_up_date)
        note += std::string(note.empty() ? "" : "; ") +
                say(scope.language, "sem follow-up", "no follow-up");
      out[3].item_notes[item.id] = note;
      out[3].items.push_back(std::move(item));
    }
  }

  // The week's local dates become UTC instants, so a meeting late on Sunday evening is judged by
  // the account's time zone and not by the UTC date.
  out[4].items = read_items(db, reviews_sql::meetings_without_outcome(),
                            {Value(account), Value(day_start_utc(scope.period.first, zone)),
                             Value(day_start_utc(scope.period.end, zone))});

  out[5].items = read_items(db, reviews_sql::open_agendas(), {Value(account), Value(limit())});
  {
    // This section carries people as well as items: the query's first column is the person's id,
    // the second the title.
    auto st = db.prepare(reviews_sql::kPeopleWithAgenda);
    st.bind(1, account).bind(2, limit());
    while (st.step()) out[5].people.push_back({st.text(0), st.text(1)});
  }

  out[6].items = read_items(db, reviews_sql::someday_items(), {Value(account), Value(limit())});
  // The period's end is already next Monday, and six days later is its Sunday: for 2025-W11,
  // 2025-03-17 to 2025-03-23.
  upcoming_into(out[7], scope, scope.period.end, add_days(scope.period.end, 6));
  return out;
}

std::vector<ReviewSection> monthly_sections(const ReviewScope& scope) {
  const std::string& account = scope.items.actor().account_id;
  const std::string& zone = scope.items.actor().timezone;
  Database& db = scope.items.db();
  // The month's bounds as UTC instants, shared by the queries below. For 2025-03 they are the
  // starts of 2025-03-01 and 2025-04-01 in the account's time zone.
  const std::string from = day_start_utc(scope.period.first, zone);
  const std::string to = day_start_utc(scope.period.end, zone);
  std::vector<ReviewSection> out;
  for (const auto& text : kMonthly) out.push_back(make_section(text, scope.language));

  out[0].items = Day(scope.items, scope.period.first, scope.language).goals();
  for (const auto& goal : out[0].items) {
    // Runs once per goal and reads both counts from a single row. The step's result is not tested,
    // so the query must give a row even for a goal with nothing completed or open.
    auto st = db.prepare(reviews_sql::goal_progress());
    st.bind(1, account).bind(2, goal.id).bind(3, from).bind(4, to);
    st.step();
    out[0].item_notes[goal.id] =
        format_message(say(scope.language, "{0} concluídos no mês · {1} abertos",
                           "{0} completed this month · {1} open"),
                       {std::to_string(st.integer(0)), std::to_string(st.integer(1))});
  }

  {
    // The ids and counts are read to the end before the projects are loaded, keeping the query's
    // order.
    std::vector<std::pair<std::string, std::int64_t>> busiest;
    auto st = db.prepare(reviews_sql::kBusiestProjects);
    st.bind(1, account).bind(2, from).bind(3, to);
    while (st.step()) busiest.emplace_back(st.text(0), st.integer(1));
    for (const auto& [id, changes] : busiest) {
      auto project = scope.items.load(id);
      // An id that no longer loads, or whose item is not a project, is dropped before its note is
      // written, so no note is left without an item.
      if (!project || project->type != "project") continue;
      out[1].item_notes[id] =
          format_message(say(scope.language, "{0} mudanças no mês", "{0} changes this month"),
                         {std::to_string(changes)});
      out[1].items.push_back(std::move(*project));
    }
  }

  auto& obstacles = out[2];
  blocked_into(obstacles, scope);
  {
    auto st = db.prepare(reviews_sql::chased_waiting());
    st.bind(1, account).bind(2, from).bind(3, to);
    const int count = static_cast<int>(item_column_count());
    while (st.step()) {
      Item item = read_item(st);
      // An item already listed as blocked keeps that note, and its chase count is not shown.
      if (obstacles.item_notes.count(item.id)) continue;
      obstacles.item_notes[item.id] = format_message(
          say(scope.language, "Cobrada {0} vezes no mês", "Chased {0} times this month"),
          {std::to_string(st.integer(count))});
      obstacles.items.push_back(std::move(item));
    }
  }

  out[3].items =
      read_items(db, reviews_sql::projects_to_decide(), {Value(account), Value(limit())});
  // Notes what may help the decision: a paused project last changed in January reads "paused;
  // unchanged since 2025-01-20" in the March review. An active one changed during the month gets
  // no note.
  for (const auto& p : out[3].items) {
    std::string note;
    if (p.status == "paused") note = say(scope.language, "pausado", "paused");
    // Compares timestamps as text, which orders them correctly only while both use the same UTC
    // format.
    if (p.updated_at < from)
      note += (note.empty() ? "" : "; ") +
              format_message(say(scope.language, "sem mudança desde {0}", "unchanged since {0}"),
                             {p.updated_at.substr(0, 10)});
    if (!note.empty()) out[3].item_notes[p.id] = note;
  }

  // The period's end is the first day of the next month, so its first seven characters name that
  // month. For 2025-03 the end is 2025-04-01, "2025-04" parses to an end of 2025-05-01, and one
  // day less gives 2025-04-30 as the last day.
  const std::string next_end =
      parse_period(ReviewKind::Monthly, scope.period.end.substr(0, 7))->end;
  upcoming_into(out[4], scope, scope.period.end, add_days(next_end, -1));
  return out;
}

}  // namespace orvane::service

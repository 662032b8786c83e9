// Reviews against the real service at a fixed clock: one per kind and period, the
// sections of each kind with their titles in the account's language and the items
// their rules pick, completing with the period's evidence and reopening with every
// change kept in history, and the refusals that change nothing.
#include <gtest/gtest.h>

#include <map>

#include "day_kit.h"
#include "db_peek.h"

using namespace orvane::test;

namespace {

using V = std::vector<std::string>;

// 12:00 in São Paulo on Monday 10 March 2025 (ISO week 11).
constexpr const char* kNoon = "2025-03-10T15:00:00.000Z";

// Every test gets a new fixture, hence its own service process with its own data and an account
// signed in at the fixed clock. Reviews made in one test can't turn up in another, so a test may
// count on an empty history.
class ReviewsTest : public ::testing::Test {
 protected:
  // No language is passed here, and the Portuguese titles, notes and errors expected below belong
  // to this session. Tests that want English sign in a second account.
  void SetUp() override { sign_in_at(s, "reviews@example.com", "America/Sao_Paulo"); }

  // The reply's "created" flag is dropped and only the status is checked, so a second call for the
  // same kind and period passes too and returns the same review. Tests that care about the flag
  // post directly.
  json start(const std::string& kind, Session& who) {
    Reply r = who.post("/api/reviews", {{"kind", kind}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body["item"];
  }
  json start(const std::string& kind) { return start(kind, s); }
  // Returns the whole answer, the review together with its computed sections. Session::read goes
  // to the items route instead and gives the bare record with its events, which is why both are
  // used on the same review.
  json read(const json& review) {
    Reply r = s.get("/api/reviews/" + id_of(review));
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body;
  }
  // The suffix brings its own slash: "/complete" gives /api/reviews/<id>/complete, and an empty
  // one addresses the review itself.
  std::string path(const json& review, const std::string& rest = "") {
    return "/api/reviews/" + id_of(review) + rest;
  }
  // The extra fields are merged last, so they add to the type and title and would win over them if
  // they repeated a key.
  json action(const std::string& title, json more = json::object()) {
    json body = {{"type", "action"}, {"title", title}};
    body.update(more);
    return s.create(body);
  }

  // Declared before the session because Session copies the port in its constructor; members are
  // built in this order and torn down in reverse.
  ServiceProcess service{at_instant(kNoon)};
  Session s{service};
};

TEST_F(ReviewsTest, OnePerKindAndPeriod) {
  const json opening = start("daily_open");
  EXPECT_EQ(opening["subtype"], "daily_open");
  EXPECT_EQ(opening["status"], "draft");
  EXPECT_EQ(opening["period"], "2025-03-10");
  EXPECT_EQ(opening["title"], "Abertura do dia — 2025-03-10");
  // Posted directly rather than through start, since the flag that tells a found review from a new
  // one is the point here.
  Reply again = s.post("/api/reviews", {{"kind", "daily_open"}});
  EXPECT_EQ(again.body["item"]["id"], opening["id"]);
  EXPECT_EQ(again.body["created"], false);

  // The day is the same as the opening's, so kind and period together identify a review, not the
  // period alone.
  const json closing = start("daily_close");
  EXPECT_NE(closing["id"], opening["id"]);
  EXPECT_EQ(closing["title"], "Fechamento do dia — 2025-03-10");
  EXPECT_EQ(start("daily_close")["id"], closing["id"]);

  // The same Monday gives a different period for each kind: the day itself, ISO week 11 and the
  // month 2025-03.
  const json weekly = start("weekly");
  EXPECT_EQ(weekly["period"], "2025-W11");
  EXPECT_EQ(weekly["title"], "Weekly — 2025-W11");
  EXPECT_EQ(start("weekly")["id"], weekly["id"]);
  EXPECT_EQ(start("monthly")["period"], "2025-03");

  // Another day is another review; periods follow the date asked for.
  Reply other_day = s.post("/api/reviews", {{"kind", "daily_open"}, {"date", "2025-03-11"}});
  EXPECT_EQ(other_day.body["created"], true);
  EXPECT_EQ(other_day.body["item"]["period"], "2025-03-11");
  // ISO weeks belong to the year that holds their Thursday. 31 December 2024 is a Tuesday, its
  // Thursday is 2 January 2025, so the period is week 1 of 2025 and not one of 2024.
  Reply new_year = s.post("/api/reviews", {{"kind", "weekly"}, {"date", "2024-12-31"}});
  EXPECT_EQ(new_year.body["item"]["period"], "2025-W01");
  // Month 13 doesn't exist. The refusal quotes the date as it was sent and names the weekly
  // period.
  Reply bad_week = s.post("/api/reviews", {{"kind", "weekly"}, {"date", "2025-13-01"}});
  EXPECT_EQ(bad_week.status, 400);
  EXPECT_EQ(bad_week.body["error"], "Período semanal inválido: 2025-13-01.");

  // The creation is in the history.
  json history = s.read(id_of(opening))["events"];
  // The opening was asked for twice above, yet there is one event: finding an existing review
  // writes nothing to its history.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["note"], "Revisão iniciada (daily_open 2025-03-10).");

  // An English account gets English titles.
  Session en(service);
  // This account lives in the same service and has no closing yet, so start creates one for it
  // although the first account already has one for that day.
  sign_in_at(en, "english@example.com", "America/Sao_Paulo", "en");
  EXPECT_EQ(start("daily_close", en)["title"], "Day closing — 2025-03-10");
}

TEST_F(ReviewsTest, DayOpeningSections) {
  json ana = s.create({{"type", "person"}, {"title", "Ana"}});
  json bruno = s.create({{"type", "person"}, {"title", "Bruno"}});
  s.create({{"type", "goal"}, {"title", "Health"}});
  s.create({{"type", "project"}, {"title", "Lonely project"}});
  action("Due today", {{"due_date", "2025-03-10"}});
  // Due the day before the clock's date, so it checks that the section takes overdue follow-ups
  // and not just today's.
  s.create({{"type", "waiting"}, {"title", "Chase"}, {"follow_up_date", "2025-03-09"}});
  // 17:00 UTC is 14:00 in São Paulo, still today. Ana's part in this meeting is also what brings
  // her agenda item into the opening.
  s.create({{"type", "meeting"},
            {"title", "Budget meeting"},
            {"happens_at", "2025-03-10T17:00:00Z"},
            {"people", {{{"id", ana["id"]}, {"role", "involved"}}}}});
  s.create({{"type", "agenda"},
            {"title", "Ask about the budget"},
            {"people", {{{"id", ana["id"]}, {"role", "involved"}}}}});
  // Bruno has no meeting today, so this item has to stay out of the agendas section.
  s.create({{"type", "agenda"},
            {"title", "Ask Bruno later"},
            {"people", {{{"id", bruno["id"]}, {"role", "involved"}}}}});
  // The two focus dates separate the sections: 10 March belongs to focus, 9 March to the previous
  // day's open items and not to both.
  action("Focus one", {{"focus_date", "2025-03-10"}});
  action("Left from yesterday", {{"focus_date", "2025-03-09"}});
  s.create({{"type", "capture"}, {"title", "Loose thought"}});

  const json sections = read(start("daily_open"));
  // Keys and titles are compared as whole vectors, so the order of the sections is checked as well
  // as their names.
  EXPECT_EQ(keys_of(sections), V({"goals", "projects", "due", "follow_ups", "meetings", "agendas",
                                  "focus", "yesterday", "inbox"}));
  EXPECT_EQ(titles_of(sections),
            V({"Goals — revisar primeiro", "Projetos que precisam de atenção",
               "Prazos de hoje e vencidos", "Follow-ups de hoje e vencidos", "Reuniões de hoje",
               "Pautas das pessoas de hoje", "Foco — até três ações", "Pendências do dia anterior",
               "Inbox"}));
  // The wording of the hints is left free; a section without one fails and prints its key.
  for (const auto& section : sections["sections"])
    EXPECT_FALSE(section["hint"].get<std::string>().empty()) << section["key"];
  EXPECT_EQ(title_set(section_of(sections, "goals")["items"]), V{"Health"});
  const json projects = section_of(sections, "projects");
  // An ASSERT, because the next statement indexes the first item and needs it to exist.
  ASSERT_EQ(title_set(projects["items"]), V{"Lonely project"});
  // Notes sit beside the items in a map keyed by item id, not inside the items. This project has
  // no action at all, which is the reason given for listing it.
  EXPECT_EQ(projects["item_notes"][projects["items"][0]["id"].get<std::string>()],
            "Sem próxima ação");
  EXPECT_EQ(title_set(section_of(sections, "due")["items"]), V{"Due today"});
  EXPECT_EQ(title_set(section_of(sections, "follow_ups")["items"]), V{"Chase"});
  EXPECT_EQ(title_set(section_of(sections, "meetings")["items"]), V{"Budget meeting"});
  const json agendas = section_of(sections, "agendas");
  ASSERT_EQ(title_set(agendas["items"]), V{"Ask about the budget"});
  // The note names the person who links the agenda item to today's meetings.
  EXPECT_EQ(agendas["item_notes"][agendas["items"][0]["id"].get<std::string>()], "com Ana");
  EXPECT_EQ(title_set(section_of(sections, "focus")["items"]), V{"Focus one"});
  EXPECT_EQ(title_set(section_of(sections, "yesterday")["items"]), V{"Left from yesterday"});
  EXPECT_EQ(title_set(section_of(sections, "inbox")["items"]), V{"Loose thought"});
  EXPECT_EQ(sections["review"]["subtype"], "daily_open");
  EXPECT_TRUE(sections["review"]["relations"].is_array());

  // This account has no records of its own, so the check also shows that all nine sections are
  // returned when they have nothing to list.
  Session en(service);
  sign_in_at(en, "english-open@example.com", "America/Sao_Paulo", "en");
  Reply english = en.get("/api/reviews/" + id_of(start("daily_open", en)));
  EXPECT_EQ(
      titles_of(english.body),
      V({"Goals — review first", "Projects needing attention", "Due today and overdue",
         "Follow-ups due today and overdue", "Today's meetings", "Agenda items for today's people",
         "Focus — up to three actions", "Previous day's open items", "Inbox"}));
}

TEST_F(ReviewsTest, DayClosingSections) {
  json report = action("Report sent");
  ASSERT_EQ(s.post("/api/items/" + id_of(report) + "/complete", {{"note", ""}}).status, 200);
  // The text given when cancelling is expected back as this item's note in the changed section.
  json dropped = action("Dropped idea");
  ASSERT_EQ(s.post("/api/items/" + id_of(dropped) + "/cancel", {{"note", "Not needed."}}).status,
            200);
  ASSERT_EQ(s.post("/api/today/worklog", {{"text", "Fixed the printer"}}).status, 200);
  // 12:00 UTC is 09:00 in São Paulo, three hours before the fixed noon. The meeting counts as
  // something that happened without anyone completing it.
  s.create({{"type", "meeting"}, {"title", "Standup"}, {"happens_at", "2025-03-10T12:00:00Z"}});
  // One action is tied to today by focus and the next by due date; either is enough for the open
  // section.
  action("Plan the trip", {{"focus_date", "2025-03-10"}});
  action("Pay the rent", {{"due_date", "2025-03-10"}});
  // Tomorrow is reached in two ways as well, by an action's focus date and by a waiting item's
  // follow-up date.
  action("Call Ana", {{"focus_date", "2025-03-11"}});
  s.create(
      {{"type", "waiting"}, {"title", "Quote from supplier"}, {"follow_up_date", "2025-03-11"}});
  // Moving changes the record's type, and the service words that change itself: the note expected
  // below names both types.
  json old = action("Old task");
  ASSERT_EQ(s.post("/api/items/" + id_of(old) + "/move", {{"to", "someday"}}).status, 200);
  s.create({{"type", "capture"}, {"title", "Idea"}});

  const json closing = start("daily_close");
  // Gives the review a change of its own today, so that the changed section has something to leave
  // out.
  ASSERT_EQ(s.patch(path(closing), {{"content", "Draft"}}).status, 200);
  const json sections = read(closing);
  EXPECT_EQ(keys_of(sections),
            V({"completed", "changed", "open", "captures", "worklog", "tomorrow"}));
  EXPECT_EQ(titles_of(sections),
            V({"O que aconteceu", "O que mudou", "O que ficou aberto", "O que falta capturar",
               "Trabalho fora do plano", "Já marcado para amanhã"}));
  // The expected titles pass through sorted, so these checks are about which items are picked and
  // not about their order.
  EXPECT_EQ(title_set(section_of(sections, "completed")["items"]),
            sorted({"Report sent", "Standup"}));
  EXPECT_EQ(title_set(section_of(sections, "worklog")["items"]), V{"Fixed the printer"});
  // Changed: not what is told as completed or unplanned, never the review itself.
  const json changed = section_of(sections, "changed");
  EXPECT_EQ(title_set(changed["items"]), sorted({"Dropped idea", "Old task"}));
  // Gathered by title because the notes are keyed by id and the items' order isn't relied on.
  std::map<std::string, std::string> notes;
  for (const auto& item : changed["items"])
    notes[item["title"]] = changed["item_notes"][item["id"].get<std::string>()];
  EXPECT_EQ(notes["Old task"], "Movida de action para someday.");
  EXPECT_EQ(notes["Dropped idea"], "Not needed.");
  // "Call Ana" is an open action too but is absent here, since its date is tomorrow and it is told
  // in that section.
  EXPECT_EQ(title_set(section_of(sections, "open")["items"]),
            sorted({"Plan the trip", "Pay the rent"}));
  EXPECT_EQ(title_set(section_of(sections, "captures")["items"]), V{"Idea"});
  EXPECT_EQ(title_set(section_of(sections, "tomorrow")["items"]),
            sorted({"Call Ana", "Quote from supplier"}));
}

TEST_F(ReviewsTest, WeeklySections) {
  s.create({{"type", "capture"}, {"title", "Loose idea"}});
  s.create({{"type", "project"}, {"title", "Lonely project"}});
  json contract = action("Contract");
  json waits = action("Waits on contract");
  // The relation runs from the waiting action to the one it depends on. Contract is still open, so
  // it blocks the other and its title ends up in the note.
  ASSERT_EQ(s.post("/api/items/" + id_of(waits) + "/relations",
                   {{"to_id", contract["id"]}, {"kind", "depends_on"}})
                .status,
            200);
  json dusty = action("Dusty action");
  // Has neither a responsible person nor a follow-up date, so its note must list both gaps.
  s.create({{"type", "waiting"}, {"title", "Unowned"}});
  json ana = s.create({{"type", "person"}, {"title", "Ana"}});
  // Complete, so it stays out of the incomplete section. Its follow-up on 20 March lies in the
  // next ISO week, 17 to 23 March, which makes it a priority instead.
  s.create({{"type", "waiting"},
            {"title", "Owned"},
            {"follow_up_date", "2025-03-20"},
            {"people", {{{"id", ana["id"]}, {"role", "responsible"}}}}});
  // Still ahead of the clock, on Tuesday of this week, and without an outcome: the section looks
  // at the whole week, not only at meetings already held. The next two are left out, one for
  // having an outcome and one for falling in the following week.
  s.create({{"type", "meeting"}, {"title", "Kickoff"}, {"happens_at", "2025-03-11T13:00:00Z"}});
  s.create({{"type", "meeting"},
            {"title", "Done deal"},
            {"happens_at", "2025-03-12T13:00:00Z"},
            {"outcome", "Signed."}});
  s.create({{"type", "meeting"},
            {"title", "Next week meeting"},
            {"happens_at", "2025-03-18T13:00:00Z"}});
  s.create({{"type", "agenda"},
            {"title", "Budget with Ana"},
            {"people", {{{"id", ana["id"]}, {"role", "involved"}}}}});
  s.create({{"type", "someday"}, {"title", "Learn piano"}});
  // 18 March is inside next week and 25 March is one week further on, so only the first of these
  // two may become a priority.
  action("Next week due", {{"due_date", "2025-03-18"}});
  action("Far due", {{"due_date", "2025-03-25"}});
  {
    // With the clock fixed, the API can't give a record an old change date, so it is written
    // straight into the database. The block closes the connection before the service is asked for
    // the review.
    DbPeek db(service.data_dir());
    db.exec("UPDATE items SET updated_at = '2025-01-02T10:00:00.000Z' WHERE id = '" + id_of(dusty) +
            "'");
  }

  const json weekly = read(start("weekly"));
  EXPECT_EQ(keys_of(weekly), V({"inbox", "projects_without_next", "stalled", "waiting_incomplete",
                                "meetings_without_outcomes", "agendas", "someday", "priorities"}));
  EXPECT_EQ(titles_of(weekly),
            V({"Inbox e capturas", "Projetos sem next", "Ações bloqueadas ou paradas",
               "Waiting incompleto", "Reuniões sem encaminhamento", "Pautas por pessoa", "Someday",
               "Prioridades da próxima semana"}));
  // Looks up an item's note by its id in the section given.
  auto note = [&](const json& section, const json& item) {
    return section["item_notes"][item["id"].get<std::string>()];
  };
  EXPECT_EQ(title_set(section_of(weekly, "inbox")["items"]), V{"Loose idea"});
  EXPECT_EQ(title_set(section_of(weekly, "projects_without_next")["items"]), V{"Lonely project"});
  const json stalled = section_of(weekly, "stalled");
  // Contract is missing on purpose: it was changed today and depends on nothing, while the other
  // two are listed for different reasons, each with its own note.
  EXPECT_EQ(title_set(stalled["items"]), sorted({"Waits on contract", "Dusty action"}));
  EXPECT_EQ(note(stalled, waits), "Bloqueado por Contract");
  EXPECT_EQ(note(stalled, dusty), "Sem mudança desde 2025-01-02");
  const json waiting = section_of(weekly, "waiting_incomplete");
  ASSERT_EQ(title_set(waiting["items"]), V{"Unowned"});
  EXPECT_EQ(note(waiting, waiting["items"][0]), "sem responsável; sem follow-up");
  EXPECT_EQ(title_set(section_of(weekly, "meetings_without_outcomes")["items"]), V{"Kickoff"});
  const json agendas = section_of(weekly, "agendas");
  EXPECT_EQ(title_set(agendas["items"]), V{"Budget with Ana"});
  // Unlike the other sections read here, this one also carries the people its items belong to. Ana
  // appears once.
  ASSERT_EQ(agendas["people"].size(), 1u);
  EXPECT_EQ(agendas["people"][0]["title"], "Ana");
  EXPECT_EQ(title_set(section_of(weekly, "someday")["items"]), V{"Learn piano"});
  // Due dates and follow-up dates both feed the priorities, so an action and a waiting item stand
  // side by side.
  EXPECT_EQ(title_set(section_of(weekly, "priorities")["items"]),
            sorted({"Next week due", "Owned"}));

  Session en(service);
  sign_in_at(en, "english-week@example.com", "America/Sao_Paulo", "en");
  EXPECT_EQ(titles_of(en.get("/api/reviews/" + id_of(start("weekly", en))).body),
            V({"Inbox and captures", "Projects without a next action", "Blocked or stalled actions",
               "Incomplete waiting items", "Meetings without outcomes", "Agenda items by person",
               "Someday", "Next week's priorities"}));
}

TEST_F(ReviewsTest, MonthlySections) {
  json health = s.create({{"type", "goal"}, {"title", "Health"}});
  // One action of the goal is completed and one left open, which gives the "1 concluídos no mês ·
  // 1 abertos" of the goal's note.
  json run = action("Run", {{"goal_id", health["id"]}});
  ASSERT_EQ(s.post("/api/items/" + id_of(run) + "/complete", {{"note", ""}}).status, 200);
  action("Swim", {{"goal_id", health["id"]}});
  json busy = s.create({{"type", "project"}, {"title", "Busy project"}});
  json step = action("Busy step", {{"project_id", busy["id"]}});
  // The edit names revision 1, that of a record just created. It is the one change counted for the
  // project: creating the project and the step falls in the same month, yet the note says 1.
  ASSERT_EQ(
      s.patch("/api/items/" + id_of(step), {{"title", "Busy step 2"}, {"revision", 1}}).status,
      200);
  json paused = s.create({{"type", "project"}, {"title", "Paused project"}, {"status", "paused"}});
  json slow =
      s.create({{"type", "waiting"}, {"title", "Slow supplier"}, {"follow_up_date", "2025-03-10"}});
  // Two rounds without a result are what make this a repeated obstacle; the note counts both.
  for (const char* next : {"2025-03-12", "2025-03-14"})
    ASSERT_EQ(s.post("/api/items/" + id_of(slow) + "/follow-up",
                     {{"note", "Still nothing."}, {"result", "waiting"}, {"next_follow_up", next}})
                  .status,
              200);
  // The clock is in March, so April is the next month and the May date must be left out.
  action("April due", {{"due_date", "2025-04-15"}});
  action("May due", {{"due_date", "2025-05-02"}});

  const json monthly = read(start("monthly"));
  EXPECT_EQ(keys_of(monthly),
            V({"goals", "projects_attention", "obstacles", "decide", "priorities"}));
  EXPECT_EQ(titles_of(monthly),
            V({"Avanço dos goals", "Projetos que consumiram atenção", "Obstáculos repetidos",
               "Continuar, pausar, encerrar ou delegar", "Prioridades do próximo mês"}));
  auto note = [&](const std::string& key, const json& item) {
    return section_of(monthly, key)["item_notes"][item["id"].get<std::string>()];
  };
  EXPECT_EQ(title_set(section_of(monthly, "goals")["items"]), V{"Health"});
  EXPECT_EQ(note("goals", health), "1 concluídos no mês · 1 abertos");
  // The paused project had no change to its actions this month, so it didn't take attention,
  // though it does come up among the decisions below.
  EXPECT_EQ(title_set(section_of(monthly, "projects_attention")["items"]), V{"Busy project"});
  EXPECT_EQ(note("projects_attention", busy), "1 mudanças no mês");
  EXPECT_EQ(title_set(section_of(monthly, "obstacles")["items"]), V{"Slow supplier"});
  EXPECT_EQ(note("obstacles", slow), "Cobrada 2 vezes no mês");
  EXPECT_EQ(title_set(section_of(monthly, "decide")["items"]),
            sorted({"Busy project", "Paused project"}));
  EXPECT_EQ(note("decide", paused), "pausado");
  EXPECT_EQ(title_set(section_of(monthly, "priorities")["items"]), V{"April due"});

  Session en(service);
  sign_in_at(en, "english-month@example.com", "America/Sao_Paulo", "en");
  EXPECT_EQ(titles_of(en.get("/api/reviews/" + id_of(start("monthly", en))).body),
            V({"Goal progress", "Projects that needed attention", "Recurring obstacles",
               "Continue, pause, close or delegate", "Next month's priorities"}));
}

// Completing keeps the period's evidence; a correction reopens, and the history keeps
// the record before and after, both snapshots and every status.
TEST_F(ReviewsTest, CompleteAndReopenKeepEveryChange) {
  // A single open item, so the snapshot's text can be checked exactly: the heading carries the
  // count, "(1)", and the line carries type and status.
  action("Plan the trip", {{"focus_date", "2025-03-10"}});
  const json opening = start("daily_open");
  const json closing = start("daily_close");
  ASSERT_EQ(s.post(path(closing, "/activate"), json::object()).status, 200);
  EXPECT_EQ(s.read(id_of(closing))["status"], "active");

  // The content sent with the completion is saved in the same call; no edit has to come first.
  Reply completed =
      s.post(path(closing, "/complete"), {{"content", "# Fechamento — 2025-03-10\n\nFirst.\n"}});
  ASSERT_EQ(completed.status, 200) << completed.text;
  json review = read(closing)["review"];
  EXPECT_EQ(review["status"], "completed");
  EXPECT_EQ(review["content"], "# Fechamento — 2025-03-10\n\nFirst.\n");
  // Compared down to the minute, which leaves out the seconds.
  EXPECT_EQ(review["completed_at"].get<std::string>().substr(0, 16), "2025-03-10T15:00");
  ASSERT_TRUE(review["snapshot"].is_string());
  const std::string first_snapshot = review["snapshot"];
  EXPECT_NE(first_snapshot.find("## O que ficou aberto (1)"), std::string::npos) << first_snapshot;
  EXPECT_NE(first_snapshot.find("- Plan the trip [action, open]"), std::string::npos);

  // The day's opening is closed with it.
  json open_review = read(opening)["review"];
  // Only the closing was completed by request. The opening gets its own snapshot and an event that
  // says why it was closed.
  EXPECT_EQ(open_review["status"], "completed");
  EXPECT_TRUE(open_review["snapshot"].is_string());
  // Events come newest first, so index 0 is the latest one.
  EXPECT_EQ(open_review["events"][0]["note"], "Abertura fechada junto com o dia.");
  EXPECT_EQ(s.get("/api/today").body["reviews"]["daily_close"]["status"], "completed");

  // Completing twice, editing or starting a completed review: refused, nothing changed.
  const json before = s.read(id_of(closing));
  // Each attempt sends something that would show in the record if it got through: other content,
  // or a return to active.
  for (const auto& [method, rest, body] : std::vector<std::tuple<std::string, std::string, json>>{
           {"POST", "/complete", {{"content", "Other"}}},
           {"PATCH", "", {{"content", "Other"}}},
           {"POST", "/activate", json::object()}}) {
    Reply r =
        method == "PATCH" ? s.patch(path(closing, rest), body) : s.post(path(closing, rest), body);
    EXPECT_EQ(r.status, 409) << method << rest;
    EXPECT_EQ(r.body["error"],
              "Revisão já concluída. Reabra para corrigir, registrando a mudança.");
  }
  // The whole record is compared, events included, so a refused request may not leave even a
  // history entry.
  EXPECT_EQ(s.read(id_of(closing)), before);

  // Reopen, correct, complete again.
  ASSERT_EQ(s.post(path(closing, "/reopen"), json::object()).status, 200);
  review = s.read(id_of(closing));
  EXPECT_EQ(review["status"], "active");
  // Reopening clears the completion time, and completing again sets a new one.
  EXPECT_EQ(review["completed_at"], nullptr);
  EXPECT_EQ(review["events"][0]["note"],
            "Revisão reaberta para correção; o retrato anterior é preservado no histórico.");
  ASSERT_EQ(
      s.patch(path(closing), {{"content", "# Fechamento — 2025-03-10\n\nCorrected.\n"}}).status,
      200);
  ASSERT_EQ(
      s.post(path(closing, "/complete"), {{"content", "# Fechamento — 2025-03-10\n\nFinal.\n"}})
          .status,
      200);

  json events = s.read(id_of(closing))["events"];
  std::vector<std::pair<std::string, std::string>> contents, statuses;
  int snapshots = 0;
  // Walked backwards to get the changes in the order they were made, as the expected lists below
  // are written.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const json& e = *it;
    if (e["field"] == "content") contents.emplace_back(e["from_value"], e["to_value"]);
    if (e["kind"] == "status") statuses.emplace_back(e["from_value"], e["to_value"]);
    if (e["kind"] == "snapshot") {
      ++snapshots;
      // The second snapshot event holds the first snapshot as its old value; that is how the
      // earlier picture survives being replaced on the record.
      if (snapshots == 2) EXPECT_EQ(e["from_value"], first_snapshot);
      EXPECT_EQ(e["note"], "Retrato do período registrado.");
    }
  }
  EXPECT_EQ(
      contents,
      (std::vector<std::pair<std::string, std::string>>{
          {"", "# Fechamento — 2025-03-10\n\nFirst.\n"},
          {"# Fechamento — 2025-03-10\n\nFirst.\n", "# Fechamento — 2025-03-10\n\nCorrected.\n"},
          {"# Fechamento — 2025-03-10\n\nCorrected.\n", "# Fechamento — 2025-03-10\n\nFinal.\n"}}));
  // One pair for each call made above: activate, complete, reopen, complete. The refused attempts
  // between them added none.
  EXPECT_EQ(statuses, (std::vector<std::pair<std::string, std::string>>{{"draft", "active"},
                                                                        {"active", "completed"},
                                                                        {"completed", "active"},
                                                                        {"active", "completed"}}));
  EXPECT_EQ(snapshots, 2);

  // Reopening an open review is refused and changes nothing.
  const json weekly = start("weekly");
  const json weekly_before = s.read(id_of(weekly));
  Reply reopen_open = s.post(path(weekly, "/reopen"), json::object());
  EXPECT_EQ(reopen_open.status, 409);
  EXPECT_EQ(reopen_open.body["error"], "Somente revisões concluídas podem ser reabertas.");
  EXPECT_EQ(s.read(id_of(weekly)), weekly_before);
}

TEST_F(ReviewsTest, DecisionsBecomePartOfTheRecord) {
  const json weekly = start("weekly");
  // The decisions are trimmed and put under their own heading after the content. The content's own
  // blank line at the end isn't doubled, and the result closes with one newline.
  ASSERT_EQ(s.post(path(weekly, "/complete"),
                   {{"content", "Weekly notes.\n\n"}, {"decisions", "  Drop project X.  "}})
                .status,
            200);
  json review = read(weekly)["review"];
  EXPECT_EQ(review["content"], "Weekly notes.\n\n## Decisões adotadas\n\nDrop project X.\n");
  // The snapshot has to carry the decisions too, not just the edited content.
  EXPECT_NE(review["snapshot"].get<std::string>().find("Drop project X."), std::string::npos);
  // Blank decisions add nothing.
  const json monthly = start("monthly");
  // Three spaces count as no decisions: no heading is added, and the content doesn't even gain a
  // final newline.
  ASSERT_EQ(
      s.post(path(monthly, "/complete"), {{"content", "Month."}, {"decisions", "   "}}).status,
      200);
  EXPECT_EQ(s.read(id_of(monthly))["content"], "Month.");
}

TEST_F(ReviewsTest, RefusalsChangeNothing) {
  // A kind outside the four.
  for (const json& kind : {json("yearly"), json(""), json(7), json(nullptr)}) {
    // An unknown word, an empty string, a number and null all get the same answer, so a wrong JSON
    // type is refused like a wrong kind.
    Reply r = s.post("/api/reviews", {{"kind", kind}});
    EXPECT_EQ(r.status, 400) << kind;
    EXPECT_EQ(r.body["error"], "Tipo de revisão inválido.");
  }
  // Asks for completed reviews as well as open ones, so one created in any state would be counted.
  EXPECT_EQ(s.get("/api/items?type=review&completion=all").body["items"].size(), 0u);

  // Another account's review.
  const json mine = start("daily_close");
  // Completed first, so the owner would get a conflict for editing or completing it. The 404s
  // below show that ownership is decided before the review's state.
  ASSERT_EQ(s.post(path(mine, "/complete"), {{"content", "Mine."}}).status, 200);
  const json before = s.read(id_of(mine));
  Session other(service);
  sign_in_at(other, "intruder@example.com", "America/Sao_Paulo");
  const std::string expected = "Revisão " + id_of(mine) + " não encontrada.";
  // Covers reading and each way of changing a review, all answered with the same words as a record
  // that isn't found.
  std::vector<Reply> tries = {
      other.get(path(mine)),
      other.patch(path(mine), {{"content", "Theirs."}}),
      other.post(path(mine, "/complete"), {{"content", "Theirs."}}),
      other.post(path(mine, "/reopen"), json::object()),
      other.post(path(mine, "/activate"), json::object()),
      other.post(path(mine, "/suggest"), json::object()),
  };
  for (const auto& r : tries) {
    EXPECT_EQ(r.status, 404) << r.text;
    EXPECT_EQ(r.body["error"], expected);
  }
  EXPECT_EQ(s.read(id_of(mine)), before);

  // A record that is not a review.
  json task = action("Not a review");
  Reply not_review = s.get("/api/reviews/" + id_of(task));
  EXPECT_EQ(not_review.status, 400);
  EXPECT_EQ(not_review.body["error"], "Registro não é uma revisão.");
  // The review route must not serve as another way to complete an ordinary action, so the task has
  // to be open afterwards.
  EXPECT_EQ(s.post("/api/reviews/" + id_of(task) + "/complete", {{"content", "x"}}).status, 400);
  EXPECT_EQ(s.read(id_of(task))["status"], "open");

  // Content that is not text.
  const json weekly = start("weekly");
  // A number here and a list in the next call: neither is turned into text. The draft status
  // checked below shows that the refused completion stopped before closing the review.
  EXPECT_EQ(s.patch(path(weekly), {{"content", 5}}).status, 400);
  EXPECT_EQ(s.post(path(weekly, "/complete"), {{"content", {1}}}).status, 400);
  EXPECT_EQ(s.read(id_of(weekly))["status"], "draft");
}

}  // namespace

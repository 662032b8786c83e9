// GET /api/today and its changes against the real service at a fixed clock: which
// items fall into each list of the account's day, where that day begins and ends in
// the account's zone (also when UTC already has the next date, and across a clock
// change), focus in and out with history, and the work log.
#include <gtest/gtest.h>

#include <map>

#include "day_kit.h"

using namespace orvane::test;

namespace {

using V = std::vector<std::string>;

// 12:00 in São Paulo on Monday 10 March 2025.
constexpr const char* kNoon = "2025-03-10T15:00:00.000Z";

// One account gets items that meet each list's rule next to items that miss it by a single
// condition, and one GET then reads the whole day. An item added here can show up in several
// lists, so check every expectation below when adding one.
TEST(TodayLists, EachListHoldsWhatItsRuleSays) {
  ServiceProcess service(at_instant(kNoon));
  Session s(service);
  sign_in_at(s, "today@example.com", "America/Sao_Paulo");

  // Returns the created item, because later steps need its id to link projects, actions and
  // relations.
  auto make = [&](json body) { return s.create(body); };
  // The keys in more are merged over the base body, so a call states only what sets its item
  // apart.
  auto action = [&](const std::string& title, json more = json::object()) {
    json body = {{"type", "action"}, {"title", title}};
    body.update(more);
    return make(body);
  };
  // focus
  action("Focus A", {{"focus_date", "2025-03-10"}});
  // Closed on earlier days, so that only their own list rule keeps them out.
  const json earlier = "2025-03-05T12:00:00Z";
  // Misses the focus list by its status alone, since its focus date is today's.
  action("Focus closed",
         {{"focus_date", "2025-03-10"}, {"status", "done"}, {"completed_at", earlier}});
  action("Focus tomorrow", {{"focus_date", "2025-03-11"}});
  // due
  action("Due today", {{"due_date", "2025-03-10"}});
  // The due list reaches back without a limit shown here: a date before today still counts, while
  // tomorrow's does not.
  action("Overdue", {{"due_date", "2025-03-01"}});
  action("Due tomorrow", {{"due_date", "2025-03-11"}});
  action("Due but done",
         {{"due_date", "2025-03-05"}, {"status", "done"}, {"completed_at", earlier}});
  // A suggested action is overdue by its date but is left out of the list, as its status is not
  // yet that of an open one.
  action("Due but suggested", {{"due_date", "2025-03-05"}, {"status", "suggested"}});
  // Type matters as well as date: a dated someday item stays out of the due list, while the
  // overdue project further down is in it.
  make({{"type", "someday"}, {"title", "Someday dated"}, {"due_date", "2025-03-01"}});
  // follow-ups
  make({{"type", "waiting"}, {"title", "Chase today"}, {"follow_up_date", "2025-03-10"}});
  // Follow-ups work like due dates: today or earlier is listed, the 12th is not.
  make({{"type", "waiting"}, {"title", "Chase late"}, {"follow_up_date", "2025-03-09"}});
  make({{"type", "waiting"}, {"title", "Chase later"}, {"follow_up_date", "2025-03-12"}});
  make({{"type", "waiting"}, {"title", "No chase date"}});
  // meetings: the day's hours in São Paulo are [03:00Z on the 10th, 03:00Z on the 11th)
  make({{"type", "meeting"}, {"title", "Meeting noon"}, {"happens_at", "2025-03-10T13:00:00Z"}});
  // 02:30Z on the 11th is 23:30 on the 10th in São Paulo, three hours behind UTC, so this belongs
  // to the day despite its UTC date.
  make({{"type", "meeting"}, {"title", "Meeting late"}, {"happens_at", "2025-03-11T02:30:00Z"}});
  // The opposite case: the UTC date is the 10th, but the local time is 23:00 on the 9th.
  make({{"type", "meeting"},
        {"title", "Meeting last night"},
        {"happens_at", "2025-03-10T02:00:00Z"}});
  // Its hour falls inside the day, so only the cancelled status keeps it out.
  make({{"type", "meeting"},
        {"title", "Meeting cancelled"},
        {"happens_at", "2025-03-10T14:00:00Z"},
        {"status", "cancelled"},
        {"completed_at", earlier}});
  // goals
  make({{"type", "goal"}, {"title", "Goal A"}});
  make({{"type", "goal"}, {"title", "Goal paused"}, {"status", "paused"}});
  // projects
  make({{"type", "project"}, {"title", "Project no next"}});
  // Has a next action and nothing wrong with it, so it must be missing from the projects needing
  // attention.
  json fine = make({{"type", "project"}, {"title", "Project fine"}});
  // The projects that follow also get an action of their own. Without it each would carry the "no
  // next action" reason on top of the one it is there to test.
  action("Next of fine", {{"project_id", fine["id"]}});
  json overdue =
      make({{"type", "project"}, {"title", "Project overdue"}, {"due_date", "2025-03-01"}});
  action("Next of overdue", {{"project_id", overdue["id"]}});
  json waiting = make({{"type", "project"}, {"title", "Project waiting"}});
  action("Next of waiting", {{"project_id", waiting["id"]}});
  // Serves two checks: its past follow-up date puts it among the follow-ups and gives its project
  // a reason that quotes this title.
  make({{"type", "waiting"},
        {"title", "Supplier quote"},
        {"follow_up_date", "2025-03-05"},
        {"project_id", waiting["id"]}});
  json blocked = make({{"type", "project"}, {"title", "Project blocked"}});
  action("Next of blocked", {{"project_id", blocked["id"]}});
  // An open action outside any project. While it stays open it blocks the project that depends on
  // it.
  json blocker = action("Sign the contract");
  // The relation runs from the blocked project to the action it depends on. A failure stops the
  // test here, as the expected reason could not appear.
  ASSERT_EQ(s.post("/api/items/" + id_of(blocked) + "/relations",
                   {{"to_id", blocker["id"]}, {"kind", "depends_on"}})
                .status,
            200);
  // The review date is today itself, which already counts as reached.
  json review =
      make({{"type", "project"}, {"title", "Project review"}, {"review_date", "2025-03-10"}});
  action("Next of review", {{"project_id", review["id"]}});
  // It has no next action either, so only being paused keeps it from being reported.
  make({{"type", "project"}, {"title", "Project paused"}, {"status", "paused"}});
  // yesterday's focus
  action("Yesterday open", {{"focus_date", "2025-03-09"}});
  action("Yesterday done",
         {{"focus_date", "2025-03-09"}, {"status", "done"}, {"completed_at", earlier}});
  // completed
  json now_done = action("Done now");
  // Completed through the endpoint, so the service stamps the time from its own clock, noon local
  // time, and the item lands in today's list.
  ASSERT_EQ(s.post("/api/items/" + id_of(now_done) + "/complete", {{"note", ""}}).status, 200);
  // 23:00 on the 9th in local time, so it is not today's work although its UTC date is the 10th.
  action("Done last night", {{"status", "done"}, {"completed_at", "2025-03-10T02:00:00Z"}});
  // 23:00 on the 10th in local time. That is later than the service's noon, which shows that the
  // list covers the whole local day and not just the hours up to now.
  action("Done late evening", {{"status", "done"}, {"completed_at", "2025-03-11T02:00:00Z"}});
  ASSERT_EQ(s.post("/api/today/worklog", {{"text", "Called the bank"}}).status, 200);
  // captures
  make({{"type", "capture"}, {"title", "Idea one"}});
  // Captures appear in the answer only as a number, so two are made to tell a count from a mere
  // flag.
  make({{"type", "capture"}, {"title", "Idea two"}});
  // the day's opening
  Reply opening = s.post("/api/reviews", {{"kind", "daily_open"}});
  ASSERT_EQ(opening.status, 200) << opening.text;

  Reply r = s.get("/api/today");
  ASSERT_EQ(r.status, 200) << r.text;
  const json& day = r.body;
  EXPECT_EQ(day["date"], "2025-03-10");
  // These comparisons use sorted titles and so check membership only. Order is checked separately
  // further down.
  EXPECT_EQ(title_set(day["focus"]), V{"Focus A"});
  EXPECT_EQ(title_set(day["due"]), sorted({"Due today", "Overdue", "Project overdue"}));
  EXPECT_EQ(title_set(day["follow_ups"]), sorted({"Chase today", "Chase late", "Supplier quote"}));
  EXPECT_EQ(title_set(day["meetings"]), sorted({"Meeting noon", "Meeting late"}));
  EXPECT_EQ(title_set(day["goals"]), V{"Goal A"});
  EXPECT_EQ(title_set(day["yesterday_focus"]), V{"Yesterday open"});
  // A work log entry is finished work too, so it appears here and again in its own list.
  EXPECT_EQ(title_set(day["completed"]),
            sorted({"Done now", "Done late evening", "Called the bank"}));
  EXPECT_EQ(title_set(day["worklog"]), V{"Called the bank"});
  EXPECT_EQ(day["reviews"]["daily_open"]["id"], opening.body["item"]["id"]);
  // No closing was started, so its key must be absent, not present with an empty value.
  EXPECT_FALSE(day["reviews"].contains("daily_close"));
  EXPECT_EQ(day["captures_pending"], 2);
  // The day's number of open actions must agree with the one the counts endpoint gives.
  EXPECT_EQ(day["open_actions"], s.get("/api/counts").body["next"]);
  // Keeps the equality above from passing with two zeros. The setup leaves twelve actions that are
  // neither done nor merely suggested.
  EXPECT_GE(day["open_actions"].get<int>(), 10);

  // Lists read by date come in date order.
  EXPECT_EQ(day["due"][0]["title"], "Overdue");
  // 10:00 local time comes before 23:30. The due check above is the stricter one, since "Overdue"
  // was created after "Due today" and creation order would put it second.
  EXPECT_EQ(day["meetings"][0]["title"], "Meeting noon");

  // Keyed by title so that the whole map can be compared at once: a project that should not be
  // listed fails the test just as a missing one does.
  std::map<std::string, V> reasons;
  for (const auto& entry : day["projects_attention"])
    reasons[entry["item"]["title"]] = entry["reasons"].get<V>();
  const std::map<std::string, V> expected = {
      {"Project no next", {"Sem próxima ação"}},
      {"Project overdue", {"Prazo vencido em 2025-03-01"}},
      {"Project waiting", {"Waiting atrasado: Supplier quote"}},
      {"Project blocked", {"Bloqueado por Sign the contract"}},
      {"Project review", {"Data de revisão atingida (2025-03-10)"}},
  };
  EXPECT_EQ(reasons, expected);
  // Rows carry what list rows show (a project's next action).
  for (const auto& entry : day["projects_attention"])
    EXPECT_TRUE(entry["item"].contains("next_action")) << entry.dump();
}

// The day is the account's calendar day: its date, and which instants belong to it,
// follow the zone, whatever date UTC has.
TEST(TodayLists, TheDayIsTheAccountsDayInItsZone) {
  // A clock, a zone, the local date they give, and instants placed around that day's two ends.
  struct Case {
    const char* now;
    const char* zone;
    const char* date;
    // meetings at these instants belong to the day (true) or not
    std::vector<std::pair<const char*, bool>> meetings;
  } cases[] = {
      // 22:30 on the 10th in São Paulo, already the 11th in UTC.
      {"2025-06-11T01:30:00.000Z",
       "America/Sao_Paulo",
       "2025-06-10",
       {{"2025-06-10T02:59:00Z", false},
        {"2025-06-10T03:00:00Z", true},
        {"2025-06-11T02:59:00Z", true},
        {"2025-06-11T03:00:00Z", false}}},
      // 05:00 on the 11th in Tokyo, still the 10th in UTC.
      {"2025-06-10T20:00:00.000Z",
       "Asia/Tokyo",
       "2025-06-11",
       {{"2025-06-10T14:59:00Z", false},
        {"2025-06-10T15:00:00Z", true},
        {"2025-06-11T14:59:00Z", true}}},
      // New York's 23-hour day: clocks go from 02:00 EST to 03:00 EDT.
      {"2025-03-09T16:00:00.000Z",
       "America/New_York",
       "2025-03-09",
       {{"2025-03-09T04:59:00Z", false},
        {"2025-03-09T05:00:00Z", true},
        {"2025-03-10T03:59:00Z", true},
        {"2025-03-10T04:00:00Z", false}}},
      // New York's 25-hour day: 02:00 EDT becomes 01:00 EST.
      {"2025-11-02T17:00:00.000Z",
       "America/New_York",
       "2025-11-02",
       {{"2025-11-02T03:59:00Z", false},
        {"2025-11-02T04:00:00Z", true},
        {"2025-11-03T04:59:00Z", true},
        {"2025-11-03T05:00:00Z", false}}},
  };
  // Every case starts a service of its own, because the clock is set when the process starts.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " at " + c.now);
    ServiceProcess service(at_instant(c.now));
    Session s(service);
    sign_in_at(s, "zone@example.com", c.zone);
    const std::string today = c.date;
    s.create({{"type", "action"}, {"title", "Focus today"}, {"focus_date", today}});
    s.create({{"type", "action"}, {"title", "Due today"}, {"due_date", today}});
    V inside, closed_inside;
    // Numbers the meeting and the closed action made from the same instant alike, so a failure
    // points back to its row.
    int n = 0;
    // Each instant is used twice, as a meeting's time and as an action's completion time, so both
    // lists must share the same limits. The start belongs to the day and the end does not. New
    // York's short day runs from 05:00Z to 04:00Z, 23 hours, so adding 24 hours to its start would
    // wrongly let the 04:00Z meeting in.
    for (const auto& [at, belongs] : c.meetings) {
      const std::string title = "Meeting " + std::to_string(++n);
      s.create({{"type", "meeting"}, {"title", title}, {"happens_at", at}});
      s.create({{"type", "action"},
                {"title", "Closed " + std::to_string(n)},
                {"status", "done"},
                {"completed_at", at}});
      // The comma joins both pushes into one statement, so both depend on the condition.
      if (belongs) inside.push_back(title), closed_inside.push_back("Closed " + std::to_string(n));
    }
    // Items on the UTC date's neighbours that are not the local day.
    const std::string other = today == "2025-06-10" ? "2025-06-11" : "2025-06-10";
    // In the São Paulo and Tokyo cases this is the date UTC has at that moment, so a focus list
    // built on the UTC date would return this item instead. For New York it is simply a different
    // date.
    s.create({{"type", "action"}, {"title", "Focus other day"}, {"focus_date", other}});

    Reply r = s.get("/api/today");
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["date"], today);
    EXPECT_EQ(title_set(r.body["focus"]), V{"Focus today"});
    EXPECT_EQ(title_set(r.body["due"]), V{"Due today"});
    EXPECT_EQ(title_set(r.body["meetings"]), sorted(inside));
    EXPECT_EQ(title_set(r.body["completed"]), sorted(closed_inside));

    // Something completed now is completed today, and a day's review is for that day.
    json now = s.create({{"type", "action"}, {"title", "Done now"}});
    ASSERT_EQ(s.post("/api/items/" + id_of(now) + "/complete", {{"note", ""}}).status, 200);
    // The expected list is built on a copy, leaving closed_inside as it was. The new item joins
    // the earlier ones because the service's current instant lies inside the local day in each
    // case.
    EXPECT_EQ(title_set(s.get("/api/today").body["completed"]), sorted([&] {
                V v = closed_inside;
                v.push_back("Done now");
                return v;
              }()));
    Reply opening = s.post("/api/reviews", {{"kind", "daily_close"}});
    ASSERT_EQ(opening.status, 200) << opening.text;
    // The period is the local date as well: in the first case 2025-06-10, though UTC already has
    // the 11th.
    EXPECT_EQ(opening.body["item"]["period"], today);
  }
}

// The steps build on each other: the day is filled, a fourth item is refused, and a removal makes
// room again. Moving a step changes what the later ones find.
TEST(TodayFocus, AddAndRemoveWithHistoryAndTheLimitOfThree) {
  ServiceProcess service(at_instant(kNoon));
  Session s(service);
  sign_in_at(s, "focus@example.com", "America/Sao_Paulo");
  std::vector<json> actions;
  for (int i = 0; i < 4; ++i)
    actions.push_back(s.create({{"type", "action"}, {"title", "Action " + std::to_string(i)}}));
  // The date is taken as JSON and sent unchanged, so malformed values reach the service as they
  // are.
  auto focus = [&](const json& item, const json& date) {
    return s.post("/api/today/focus", {{"id", item["id"]}, {"date", date}});
  };
  // Fills the day to its limit. ASSERT is used because the refusal below means nothing unless all
  // three were accepted.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(focus(actions[i], "2025-03-10").status, 200);

  json first = s.read(id_of(actions[0]));
  EXPECT_EQ(first["focus_date"], "2025-03-10");
  // Creation and one focus change bring the item to revision 2.
  EXPECT_EQ(first["revision"], 2);
  // History is read newest first: index 0 is the change just made here, and after the removal
  // below it is the removal.
  const json added = first["events"][0];
  EXPECT_EQ(added["kind"], "updated");
  EXPECT_EQ(added["field"], "focus_date");
  EXPECT_EQ(added["from_value"], nullptr);
  EXPECT_EQ(added["to_value"], "2025-03-10");
  EXPECT_EQ(added["note"], "Selecionado como foco do dia.");

  // A fourth is refused and changes nothing; the same item again changes nothing.
  Reply fourth = focus(actions[3], "2025-03-10");
  EXPECT_EQ(fourth.status, 400);
  EXPECT_EQ(fourth.body["error"],
            "Os três focos do dia já foram escolhidos. Remova um antes de adicionar outro.");
  EXPECT_EQ(s.read(id_of(actions[3]))["focus_date"], nullptr);
  // The day is full at this point, so this also shows that an item already in focus is not refused
  // by the limit.
  EXPECT_EQ(focus(actions[0], "2025-03-10").status, 200);
  // Success without a change must leave no trace, so the number of history entries stays the same.
  EXPECT_EQ(s.read(id_of(actions[0]))["events"].size(), first["events"].size());
  // Another day has room of its own.
  EXPECT_EQ(focus(actions[3], "2025-03-11").status, 200);

  // Bad requests.
  Reply no_date = s.post("/api/today/focus", {{"id", actions[3]["id"]}});
  EXPECT_EQ(no_date.status, 400);
  EXPECT_EQ(no_date.body["error"], "Data do foco é obrigatória.");
  // Only the year-month-day form is accepted here, unlike the looser forms of a date box.
  EXPECT_EQ(focus(actions[3], "10/03/2025").status, 400);
  json done = s.create({{"type", "action"}, {"title", "Finished"}, {"status", "done"}});
  // The 11th holds a single focus so far, so the refusal comes from the item being done and not
  // from the limit.
  EXPECT_EQ(focus(done, "2025-03-11").status, 400);
  Session other(service);
  other.sign_in("someone-else@example.com");
  Reply foreign =
      other.post("/api/today/focus", {{"id", actions[3]["id"]}, {"date", "2025-03-12"}});
  // For another account the item answers as if it did not exist, both when adding and when
  // removing.
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(other.del("/api/today/focus/" + id_of(actions[0])).status, 404);
  // The refused removal left the owner's focus in place.
  EXPECT_EQ(s.read(id_of(actions[0]))["focus_date"], "2025-03-10");

  // Removing: out of the day's focus, with its history entry.
  ASSERT_EQ(s.del("/api/today/focus/" + id_of(actions[0])).status, 200);
  json removed = s.read(id_of(actions[0]));
  EXPECT_EQ(removed["focus_date"], nullptr);
  EXPECT_EQ(removed["events"][0]["note"], "Removida do foco do dia.");
  // The entry keeps the old date, so the history still tells which day the item was taken from.
  EXPECT_EQ(removed["events"][0]["from_value"], "2025-03-10");
  // Two remain on the 10th. The last item, set for the 11th above, can now take the free place; an
  // item has one focus date, so it moves there.
  EXPECT_EQ(title_set(s.get("/api/today").body["focus"]), sorted({"Action 1", "Action 2"}));
  // Now there is room again.
  EXPECT_EQ(focus(actions[3], "2025-03-10").status, 200);
}

TEST(TodayWorklog, UnplannedWorkIsCompletedNow) {
  ServiceProcess service(at_instant(kNoon));
  Session s(service);
  sign_in_at(s, "worklog@example.com", "America/Sao_Paulo");
  // Spaces and a line break alone count as no text. A missing field is refused with the same
  // status.
  Reply blank = s.post("/api/today/worklog", {{"text", "  \n "}});
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(blank.body["error"], "Descreva o trabalho realizado.");
  EXPECT_EQ(s.post("/api/today/worklog", json::object()).status, 400);

  // The outer spaces are trimmed and the first line becomes the title. The content keeps the full
  // text, that first line included.
  Reply r =
      s.post("/api/today/worklog", {{"text", "  Fixed the printer\nIt needed a new driver.  "}});
  ASSERT_EQ(r.status, 200) << r.text;
  // Read back by id, so the checks see what was stored and not just what the post returned.
  json item = s.read(r.body["item"]["id"]);
  EXPECT_EQ(item["title"], "Fixed the printer");
  EXPECT_EQ(item["content"], "Fixed the printer\nIt needed a new driver.");
  EXPECT_EQ(item["status"], "done");
  EXPECT_EQ(item["source_kind"], "worklog");
  // Sixteen characters reach down to the minute, so the check does not depend on the seconds or
  // how they are written.
  EXPECT_EQ(item["completed_at"].get<std::string>().substr(0, 16), "2025-03-10T15:00");
  json day = s.get("/api/today").body;
  EXPECT_EQ(title_set(day["worklog"]), V{"Fixed the printer"});
  // The entry counts as completed on the day it was logged without a separate call to complete it.
  EXPECT_EQ(title_set(day["completed"]), V{"Fixed the printer"});
}

TEST(TodayLists, ABadDateIsRefused) {
  ServiceProcess service(at_instant(kNoon));
  Session s(service);
  sign_in_at(s, "baddate@example.com", "America/Sao_Paulo");
  // Well formed but not in the calendar. It must be refused, not moved to a nearby day in March.
  EXPECT_EQ(s.get("/api/today?date=2025-02-30").status, 400);
  // A real date other than today is accepted, and the answer names the day asked for, not the
  // service's current one.
  EXPECT_EQ(s.get("/api/today?date=2025-03-01").body["date"], "2025-03-01");
}

}  // namespace

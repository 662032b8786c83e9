// The person read: which items land in which list, and meetings with their participants.
#include <gtest/gtest.h>

#include <set>

#include "service_process.h"

using namespace orvane::test;

namespace {

// Gathering ids into a set makes the comparisons independent of list order; an empty list gives an
// empty set.
std::set<std::string> ids(const json& list) {
  std::set<std::string> out;
  for (const auto& item : list) out.insert(item["id"].get<std::string>());
  return out;
}

TEST(PeopleHttp, EachListFollowsItsRuleAndMeetingsCarryTheirParticipants) {
  ServiceProcess service;
  Session s{service};
  s.sign_in("people@example.com");
  const std::string ana = s.create({{"type", "person"}, {"title", "Ana"}})["id"];
  const std::string bruno = s.create({{"type", "person"}, {"title", "Bruno"}})["id"];
  // Links Ana in the given role, so the items below differ in type and role but not in person.
  auto with = [&](const std::string& role) { return json::array({{{"id", ana}, {"role", role}}}); };

  const std::string open_wait =
      s.create({{"type", "waiting"}, {"title", "Proposta"}, {"people", with("responsible")}})["id"];
  // Same type, role and person as the open one; completing it is the only difference that can keep
  // it off the list.
  const std::string closed_wait = s.create(
      {{"type", "waiting"}, {"title", "Orçamento"}, {"people", with("responsible")}})["id"];
  ASSERT_EQ(s.post("/api/items/" + closed_wait + "/complete", {{"note", ""}}).status, 200);
  const std::string asked =
      s.create({{"type", "action"}, {"title", "Relatório"}, {"people", with("requester")}})["id"];
  const std::string deliver =
      s.create({{"type", "action"}, {"title", "Slides"}, {"people", with("deliver_to")}})["id"];
  // Agenda, project, note and meetings all use the role "involved", so the item type must decide
  // which list each lands in.
  const std::string agenda =
      s.create({{"type", "agenda"}, {"title", "Férias"}, {"people", with("involved")}})["id"];
  const std::string project =
      s.create({{"type", "project"}, {"title", "Site"}, {"people", with("involved")}})["id"];
  const std::string note = s.create({{"type", "note"},
                                     {"title", "Prefere manhãs"},
                                     {"content", "x"},
                                     {"people", with("involved")}})["id"];
  // Created before the newer meeting but expected after it, so plain creation order would fail.
  const std::string older = s.create(
      {{"type", "meeting"},
       {"title", "Kickoff"},
       {"status", "done"},
       {"happens_at", "2025-01-10T15:00:00Z"},
       {"completed_at", "2025-01-10T15:00:00Z"},
       {"people",
        {{{"id", ana}, {"role", "involved"}}, {{"id", bruno}, {"role", "involved"}}}}})["id"];
  const std::string newer = s.create({{"type", "meeting"},
                                      {"title", "1:1"},
                                      {"status", "scheduled"},
                                      {"happens_at", "2030-02-01T15:00:00Z"},
                                      {"people", with("involved")}})["id"];
  // Bruno's work never shows on Ana's page.
  s.create({{"type", "waiting"},
            {"title", "De Bruno"},
            {"people", {{{"id", bruno}, {"role", "responsible"}}}}});

  Reply page = s.get("/api/people/" + ana);
  ASSERT_EQ(page.status, 200);
  const json& b = page.body;
  // Comparing whole sets catches a stray item as well as a missing one, including the one waiting
  // on Bruno.
  EXPECT_EQ(ids(b["waiting_from"]), std::set<std::string>{open_wait});  // closed one left out
  EXPECT_EQ(ids(b["committed_requester"]), std::set<std::string>{asked});
  EXPECT_EQ(ids(b["committed_deliver_to"]), std::set<std::string>{deliver});
  EXPECT_EQ(ids(b["agendas"]), std::set<std::string>{agenda});
  EXPECT_EQ(ids(b["involved"]), std::set<std::string>{project});
  EXPECT_EQ(ids(b["notes"]), std::set<std::string>{note});
  ASSERT_EQ(b["meetings"].size(), 2u);
  EXPECT_EQ(b["meetings"][0]["id"], newer);  // latest first
  EXPECT_EQ(b["meetings"][1]["id"], older);
  std::set<std::string> names;
  // Although the page is Ana's, the meeting must name Bruno too: participants are not cut down to
  // the person asked for.
  for (const auto& p : b["meetings"][1]["people"]) names.insert(p["name"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"Ana", "Bruno"}));
  // Nine items now link to Ana, and her own revision is still 1: linking does not count as an edit
  // of the person.
  EXPECT_EQ(b["person"]["revision"], 1);

  // Counts on the rows follow the open waiting-fors and agendas, and drop on completion.
  auto entry = [&](const std::string& id) {
    const Reply directory = s.get("/api/people");
    for (const auto& p : directory.body["items"])
      if (p["id"] == id) return p;
    return json();
  };
  // One, not two: the completed waiting-for is not counted.
  EXPECT_EQ(entry(ana)["waiting_count"], 1);
  EXPECT_EQ(entry(ana)["agenda_count"], 1);
  // Only "De Bruno" counts here; the shared meeting adds nothing.
  EXPECT_EQ(entry(bruno)["waiting_count"], 1);
  // Completing the agenda must both lower the count and empty the list on the page.
  Reply done = s.post("/api/items/" + agenda + "/complete", {{"note", ""}});
  ASSERT_EQ(done.status, 200) << done.text;
  EXPECT_EQ(entry(ana)["agenda_count"], 0);
  EXPECT_TRUE(s.get("/api/people/" + ana).body["agendas"].empty());
}

}  // namespace

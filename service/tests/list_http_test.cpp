// Listing items: filters, order, paging and full-text search.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "db_peek.h"
#include "service_process.h"

using namespace orvane::test;

namespace {

// Keeps the order of the reply, so comparing the result with a literal list checks sorting as well
// as membership.
std::vector<std::string> titles(const Reply& r) {
  std::vector<std::string> out;
  for (const auto& item : r.body["items"]) out.push_back(item["title"]);
  return out;
}

// One service process and one signed-in account serve the whole suite, so what a test changes
// stays visible to those that run after it. A test that adds an item or alters the account has to
// put things back far enough for the others' expected lists to hold.
class ListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service = new ServiceProcess();
    session = new Session(*service);
    session->sign_in("lists@example.com");
    auto make = [](json body) { return session->create(body); };
    make({{"type", "action"},
          {"title", "Comprar pão"},
          {"due_date", "2025-03-03"},
          {"tags", {"casa"}}});
    make({{"type", "action"},
          {"title", "Pagar luz"},
          {"due_date", "2025-03-01"},
          {"tags", {"contas"}}});
    // Has no due date, which is why it closes the due-ordered lists in both directions and matches
    // no due_date bound.
    make({{"type", "action"}, {"title", "Ligar para a escola"}});
    // The one fixture item with content, and the one with two tags: it can be found through a word
    // absent from its title, and through either tag.
    make({{"type", "action"},
          {"title", "Reunião de orçamento"},
          {"content", "Levar planilha trimestral"},
          {"due_date", "2025-03-02"},
          {"tags", {"trabalho", "casa"}}});
    // Its due date is the earliest of all, so a completed item leaking into the open list would
    // show up first under order=due.
    json done =
        make({{"type", "action"}, {"title", "Renovar passaporte"}, {"due_date", "2025-02-01"}});
    session->post("/api/items/" + done["id"].get<std::string>() + "/complete", json::object());
    make({{"type", "reference"}, {"title", "Manual da geladeira"}});
    make({{"type", "note"}, {"title", "Ideias de presente"}});
    // Shares the word "orçamento" with an action's title, which gives the searches two matches of
    // different types.
    make({{"type", "waiting"}, {"title", "Orçamento do pintor"}, {"follow_up_date", "2025-03-05"}});
  }
  static void TearDownTestSuite() {
    delete session;
    delete service;
  }
  static ServiceProcess* service;
  static Session* session;
};
ServiceProcess* ListTest::service = nullptr;
Session* ListTest::session = nullptr;

// Without a completion filter closed items stay out, yet status=done finds the completed one by
// itself. Tags arrive as a URL-encoded JSON array and match if the item has one of them:
// ["casa","contas"] returns three actions. "#Trabalho" finds "trabalho", so the leading # and the
// case do not count. Date bounds are inclusive: 2025-03-02 to 2025-03-03 keeps the items due on
// both of those days.
TEST_F(ListTest, FiltersAndOrders) {
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  } cases[] = {
      {"type=action&order=due&dir=asc",
       {"Pagar luz", "Reunião de orçamento", "Comprar pão", "Ligar para a escola"}},
      {"type=action&order=due&dir=desc",
       {"Comprar pão", "Reunião de orçamento", "Pagar luz", "Ligar para a escola"}},
      {"type=action&completion=closed", {"Renovar passaporte"}},
      {"type=action&completion=all&order=title",
       {"Comprar pão", "Ligar para a escola", "Pagar luz", "Renovar passaporte",
        "Reunião de orçamento"}},
      {"type=reference,note&order=title", {"Ideias de presente", "Manual da geladeira"}},
      {"type=action&order=title&tags=%5B%22casa%22%2C%22contas%22%5D",
       {"Comprar pão", "Pagar luz", "Reunião de orçamento"}},
      {"type=action&order=title&tags=%5B%22%23Trabalho%22%5D", {"Reunião de orçamento"}},
      {"type=action&order=title&date_field=due_date&date_from=2025-03-02&date_to=2025-03-03",
       {"Comprar pão", "Reunião de orçamento"}},
      {"type=action&completion=all&date_field=due_date&date_to=2025-02-28", {"Renovar passaporte"}},
      {"status=done", {"Renovar passaporte"}},
      {"type=waiting&order=follow_up", {"Orçamento do pintor"}},
  };
  for (const auto& c : cases) {
    Reply r = session->get("/api/items?" + c.query);
    // Stops at the first bad status, because the checks below need a body that has items.
    ASSERT_EQ(r.status, 200) << c.query << " " << r.text;
    EXPECT_EQ(titles(r), c.expected) << c.query;
    EXPECT_EQ(r.body["has_more"], false) << c.query;
  }
}

// Checks the created_at filter first with bounds so wide that the result is certain, then with a
// single day that is right in one zone and wrong in another.
TEST_F(ListTest, CreatedTodayMatchesTheDateFilterInTheAccountZone) {
  // Kept to the end of the test, where the account's first zone is restored from it.
  Reply me = session->get("/api/me");
  Reply all = session->get("/api/items?type=action&completion=all");
  ASSERT_FALSE(all.body["items"].empty());
  // Every item was created a moment ago: its creation day in the account zone is "today".
  const std::string created = all.body["items"][0]["created_at"];
  Reply around = session->get(
      "/api/"
      "items?type=action&completion=all&date_field=created_at&date_from=2000-01-01&date_to=2999-12-"
      "31");
  EXPECT_EQ(around.body["items"].size(), all.body["items"].size());
  Reply before = session->get(
      "/api/items?type=action&completion=all&date_field=created_at&date_to=2001-01-01");
  EXPECT_TRUE(before.body["items"].empty());
  EXPECT_FALSE(created.empty());
  EXPECT_EQ(me.status, 200);

  // Two zones 26 hours apart never share a calendar day: the first item's creation
  // instant falls on one day in UTC+14 and on an earlier one in UTC-12.
  int y = 0, mo = 0, d = 0, h = 0;
  // Reading as far as the hour is enough: both zones used below are whole hours from UTC, so the
  // minutes cannot change the day.
  ASSERT_EQ(std::sscanf(created.c_str(), "%d-%d-%dT%d:", &y, &mo, &d, &h), 4) << created;
  // Adding the hours to midnight UTC and flooring to days carries over month and year ends. A
  // creation at 2025-03-10T15 becomes hour 29, so 11 March in UTC+14, while UTC-12 still has 10
  // March.
  const std::chrono::year_month_day day_plus_14(std::chrono::floor<std::chrono::days>(
      std::chrono::sys_days(std::chrono::year(y) / mo / d) + std::chrono::hours(h + 14)));
  char zone_day[16];
  std::snprintf(zone_day, sizeof zone_day, "%04d-%02u-%02u", static_cast<int>(day_plus_14.year()),
                static_cast<unsigned>(day_plus_14.month()),
                static_cast<unsigned>(day_plus_14.day()));
  // The same day serves as both bounds; they are inclusive, so this asks for exactly one calendar
  // day.
  const std::string query =
      "/api/items?type=action&completion=all&date_field=created_at&date_from=" +
      std::string(zone_day) + "&date_to=" + zone_day;
  // Looks only for the item whose day was computed. The other items have their own creation
  // instants, which could fall on the far side of an hour or a midnight.
  auto has_first = [&](const Reply& r) {
    for (const auto& item : r.body["items"])
      if (item["id"] == all.body["items"][0]["id"]) return true;
    return false;
  };
  ASSERT_EQ(session->patch("/api/me", {{"timezone", "Pacific/Kiritimati"}}).status, 200);  // UTC+14
  EXPECT_TRUE(has_first(session->get(query))) << zone_day;
  // The Etc zones carry an inverted sign: GMT+12 is twelve hours behind UTC.
  ASSERT_EQ(session->patch("/api/me", {{"timezone", "Etc/GMT+12"}}).status, 200);  // UTC-12
  EXPECT_FALSE(has_first(session->get(query))) << zone_day;
  // The session is shared, so the zone goes back to what it was. The two zone checks above use
  // EXPECT, so a mismatch there still reaches this line.
  ASSERT_EQ(session->patch("/api/me", {{"timezone", me.body["account"]["timezone"]}}).status, 200);
}

// The fixture has five actions, counting the completed one, hence completion=all. Offsets 0, 2 and
// 4 give two, two and one titles, and has_more is true, true, false (2 < 5, 4 < 5, 6 < 5). Another
// action left in the account by an earlier test would change these numbers.
TEST_F(ListTest, PagingReportsHasMore) {
  std::vector<std::string> seen;
  for (int offset = 0;; offset += 2) {
    Reply r = session->get("/api/items?type=action&completion=all&order=title&limit=2&offset=" +
                           std::to_string(offset));
    ASSERT_EQ(r.status, 200);
    for (const auto& t : titles(r)) seen.push_back(t);
    EXPECT_EQ(r.body["has_more"], offset + 2 < 5) << offset;
    if (!r.body["has_more"]) break;
  }
  EXPECT_EQ(seen.size(), 5u);
}

// Words are combined with AND across fields: "reuniao planilha" finds one item through its title
// and its content together. Text made only of punctuation, as in the encoded "!!!", gives an empty
// list and not the unfiltered one. Cases with two matches ask for order=title so that the expected
// order does not depend on relevance.
TEST_F(ListTest, SearchCoversTitleAndContentIgnoringAccents) {
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  } cases[] = {
      {"q=pao", {"Comprar pão"}},
      {"q=PLANILHA", {"Reunião de orçamento"}},
      {"q=or%C3%A7amento&order=title", {"Orçamento do pintor", "Reunião de orçamento"}},
      {"q=orc&order=title", {"Orçamento do pintor", "Reunião de orçamento"}},  // prefix
      {"q=passaporte", {}},                                                    // closed
      {"q=passaporte&include_closed=1", {"Renovar passaporte"}},
      {"q=reuniao+planilha", {"Reunião de orçamento"}},
      {"q=%22NEAR(+AND+*", {}},  // query syntax in the text is only text
      {"q=%21%21%21", {}},
      {"q=p%C3%A3o%00comprar", {"Comprar pão"}},  // a NUL byte separates words, not a 500
  };
  for (const auto& c : cases) {
    Reply r = session->get("/api/items?" + c.query);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.text;
    EXPECT_EQ(titles(r), c.expected) << c.query;
  }
  // Search follows edits.
  json item = session->create({{"type", "action"}, {"title", "Trocar pneu"}});
  // Sends revision 1, the one an item has before its first edit. The status is not checked here;
  // the two searches below show that the edit took effect.
  session->patch("/api/items/" + item["id"].get<std::string>(),
                 {{"title", "Calibrar pneu"}, {"revision", 1}});
  EXPECT_EQ(titles(session->get("/api/items?q=trocar")).size(), 0u);
  EXPECT_EQ(titles(session->get("/api/items?q=calibrar")),
            std::vector<std::string>{"Calibrar pneu"});
  // Closing the item keeps it out of the open lists of the shared account. It still exists there,
  // so a list with completion=all can return it.
  session->post("/api/items/" + item["id"].get<std::string>() + "/cancel", json::object());
}

// Relevance-ordered search pages through the matches of this account only, however many
// other accounts' items match too, and the pages together are the whole ranking.
TEST(ListSearchTest, RankedPagesSkipOtherAccountsAndJoinUp) {
  ServiceProcess service;
  Session mine(service), theirs(service);
  mine.sign_in("mine@example.com");
  theirs.sign_in("theirs@example.com");
  // Far more foreign matches than the small pages requested below. If the limit were applied
  // before the account filter, a page of this account could come back short or empty.
  for (int i = 0; i < 150; ++i)
    theirs.create({{"type", "action"}, {"title", "Zebra listrada " + std::to_string(i)}});
  std::vector<std::string> own;
  // Item k repeats the word k times in its content, so the matches differ in more than their
  // title. Even k are notes and odd k actions: three notes and two actions.
  for (int k = 0; k < 5; ++k) {
    std::string content;
    for (int n = 0; n < k; ++n) content += "zebra ";
    own.push_back("Zebra " + std::to_string(k));
    mine.create({{"type", k % 2 ? "action" : "note"}, {"title", own.back()}, {"content", content}});
  }

  // Follows has_more from page to page and checks it against the known total: 150 matches at 40 a
  // page stop at offset 120, since 160 is not below 150. It uses EXPECT because gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  auto pages = [](Session& s, const std::string& query, int limit, std::size_t total) {
    std::vector<std::string> seen;
    for (int offset = 0;; offset += limit) {
      Reply r = s.get("/api/items?" + query + "&limit=" + std::to_string(limit) +
                      "&offset=" + std::to_string(offset));
      EXPECT_EQ(r.status, 200) << r.text;
      for (const auto& t : titles(r)) seen.push_back(t);
      EXPECT_EQ(r.body["has_more"], offset + static_cast<std::size_t>(limit) < total) << offset;
      if (!r.body["has_more"]) break;
    }
    return seen;
  };

  // A limit above the number of matches yields the whole ranking in one reply, the reference that
  // the joined pages must equal.
  Reply all = mine.get("/api/items?q=zebra&limit=1000");
  ASSERT_EQ(all.status, 200);
  auto ranked = titles(all);
  // The titles in own were built in ascending order, so comparing a sorted copy checks which items
  // came back without fixing their ranking.
  auto sorted = ranked;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, own);
  EXPECT_EQ(pages(mine, "q=zebra", 2, 5), ranked);
  // The second of this account's three notes: offset and limit must count after the type filter.
  EXPECT_EQ(titles(mine.get("/api/items?q=zebra&type=note&limit=1&offset=1")).size(), 1u);

  auto theirs_ranked = titles(theirs.get("/api/items?q=zebra&limit=1000"));
  EXPECT_EQ(theirs_ranked.size(), 150u);
  EXPECT_EQ(pages(theirs, "q=zebra", 40, 150), theirs_ranked);
  for (const auto& t : own)
    EXPECT_EQ(std::find(theirs_ranked.begin(), theirs_ranked.end(), t), theirs_ranked.end());
}

// Each bad value is sent alone, so date_from is checked even without a date_field. "closed" is
// valid for completion but not for status, and both parameters share one message. The texts are
// compared word for word, so rewording one in the service means changing it here.
TEST_F(ListTest, InvalidFiltersAre400) {
  struct Case {
    std::string query;
    std::string error;
  } cases[] = {
      {"type=task", "Filtro de tipo inválido."},
      {"status=closed", "Filtro de situação inválido."},
      {"completion=some", "Filtro de situação inválido."},
      {"tags=casa", "Filtro de tags inválido."},
      {"date_field=birthday", "Campo de data inválido."},
      {"date_from=03/02/2025", "Use AAAA-MM-DD no filtro de data."},
  };
  for (const auto& c : cases) {
    Reply r = session->get("/api/items?" + c.query);
    EXPECT_EQ(r.status, 400) << c.query;
    EXPECT_EQ(r.body["error"], c.error) << c.query;
  }
}

}  // namespace

namespace {

// Items whose title holds the words come before those that only mention them, however
// old; newest first within each group.
TEST(ListSearchOrder, TitleMatchesComeBeforeContentMatches) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("order@example.com");
  s.create({{"type", "action"}, {"title", "Girafa antiga"}});
  // Created second, matching through content only. It is kept because the rename below needs its
  // id and revision.
  json renamed =
      s.create({{"type", "action"}, {"title", "Outra coisa"}, {"content", "fala de girafa"}});
  s.create({{"type", "note"}, {"title", "Girafa nova"}});
  s.create({{"type", "action"}, {"title", "Mais uma"}, {"content", "girafas no zoo"}});
  EXPECT_EQ(titles(s.get("/api/items?q=girafa&include_closed=1")),
            (std::vector<std::string>{"Girafa nova", "Girafa antiga", "Mais uma", "Outra coisa"}));
  // A title changed to hold the word moves the item up; the old title no longer matches.
  ASSERT_EQ(s.patch("/api/items/" + renamed["id"].get<std::string>(),
                    {{"revision", renamed["revision"]}, {"title", "Girafa renomeada"}})
                .status,
            200);
  // The renamed item joins the title group at its creation place, between the first and the third
  // item made. Ordering by last edit would have put it first.
  EXPECT_EQ(
      titles(s.get("/api/items?q=girafa&include_closed=1")),
      (std::vector<std::string>{"Girafa nova", "Girafa renomeada", "Girafa antiga", "Mais uma"}));
  // "coisa" stood only in the replaced title, not in the content.
  EXPECT_EQ(titles(s.get("/api/items?q=coisa")).size(), 0u);
}

// The tag and people directories read kept tables; they follow every change.
TEST(Directories, TagsAndPersonCountsFollowChanges) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("dirs@example.com");
  json ana = s.create({{"type", "person"}, {"title", "Ana"}});
  const std::string ana_id = ana["id"];
  json w = s.create({{"type", "waiting"},
                     {"title", "Proposta"},
                     {"tags", {"obra"}},
                     {"people", {{{"id", ana_id}, {"role", "responsible"}}}}});
  // Ana is linked twice to the same agenda, in two roles, yet counts as one: the count is of
  // items, not of links.
  json g = s.create(
      {{"type", "agenda"},
       {"title", "Pauta"},
       {"tags", {"casa"}},
       {"people",
        {{{"id", ana_id}, {"role", "requester"}}, {{"id", ana_id}, {"role", "involved"}}}}});
  // Reads the first row of the directory, which works because Ana is the only person in this
  // account.
  auto counts = [&] {
    Reply r = s.get("/api/people");
    EXPECT_EQ(r.status, 200);
    Reply page = s.get("/api/people/" + ana_id);
    const json& p = r.body["items"][0];
    // The card's counts match the person's page.
    EXPECT_EQ(p["waiting_count"], page.body["waiting_from"].size());
    EXPECT_EQ(p["agenda_count"], page.body["agendas"].size());
    return std::make_pair(p["waiting_count"].get<int>(), p["agenda_count"].get<int>());
  };
  auto tags = [&](const std::string& query) { return s.get("/api/tags" + query).body["tags"]; };
  EXPECT_EQ(counts(), std::make_pair(1, 1));
  // Alphabetical, although "obra" was created first.
  EXPECT_EQ(tags(""), json({"casa", "obra"}));
  EXPECT_EQ(tags("?type=agenda"), json({"casa"}));

  ASSERT_EQ(s.post("/api/items/" + w["id"].get<std::string>() + "/complete", json::object()).status,
            200);
  EXPECT_EQ(counts(), std::make_pair(0, 1));
  // The path ends with the role, so only that one of the two links is removed.
  ASSERT_EQ(
      s.del("/api/items/" + g["id"].get<std::string>() + "/people/" + ana_id + "/requester").status,
      200);
  EXPECT_EQ(counts(), std::make_pair(0, 1));  // still linked as involved
  ASSERT_EQ(s.post("/api/items/" + w["id"].get<std::string>() + "/reopen", json::object()).status,
            200);
  EXPECT_EQ(counts(), std::make_pair(1, 1));
  // Read again so that the patch carries the current revision, whatever the link removal did to
  // it.
  g = s.read(g["id"]);
  // The patch replaces the whole tag list. No other item uses "casa", so it leaves the directory,
  // while "obra" stays through the reopened item.
  ASSERT_EQ(s.patch("/api/items/" + g["id"].get<std::string>(),
                    {{"revision", g["revision"]}, {"tags", {"rua"}}})
                .status,
            200);
  EXPECT_EQ(tags(""), json({"obra", "rua"}));
  // Deleting a person also takes a revision, read just before because the links changed since Ana
  // was created.
  ASSERT_EQ(s.del("/api/people/" + ana_id, {{"revision", s.read(ana_id)["revision"]}}).status, 200);
  EXPECT_EQ(s.get("/api/people").body["items"].size(), 0u);
}

}  // namespace

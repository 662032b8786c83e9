// What the list pages, the search palette and the tag tools ask of GET /api/items and
// GET /api/tags, against the real service: the day a timestamp falls on in the
// account's zone, paging, order with missing dates last, a project row's next action,
// and search by prefix without regard to case or accents, titles first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "service_process.h"

using namespace orvane::test;

namespace {

std::vector<std::string> titles(const Reply& r) {
  std::vector<std::string> out;
  for (const auto& item : r.body["items"]) out.push_back(item["title"]);
  return out;
}

std::string id_of(const json& item) {
  return item["id"].get<std::string>();
}

// The period filter gives a timestamp the calendar day it has in the account's zone
// (the day the client shows), also on days that are 23 or 25 hours long and on days
// whose midnight is skipped or repeated.
TEST(ListPeriodFilter, TimestampsFallOnTheirDayInTheAccountZone) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("period@example.com");
  const std::pair<const char*, const char*> meetings[] = {
      {"Late evening", "2025-03-10T02:30:00.000Z"},  // already 10 March in UTC
      {"Fall 1", "2025-11-02T03:59:00.000Z"},        // New York: 1 Nov 23:59 EDT
      {"Fall 2", "2025-11-02T04:00:00.000Z"},        // 2 Nov 00:00 EDT
      {"Fall 3", "2025-11-03T04:59:00.000Z"},        // 2 Nov 23:59 EST (a 25-hour day)
      {"Fall 4", "2025-11-03T05:00:00.000Z"},        // 3 Nov 00:00 EST
      {"Spring 1", "2025-03-09T04:59:00.000Z"},      // 8 Mar 23:59 EST
      {"Spring 2", "2025-03-09T05:00:00.000Z"},      // 9 Mar 00:00 EST
      {"Spring 3", "2025-03-10T03:59:00.000Z"},      // 9 Mar 23:59 EDT (a 23-hour day)
      {"Spring 4", "2025-03-10T04:00:00.000Z"},      // 10 Mar 00:00 EDT
      {"Skipped 1", "2018-11-04T02:59:00.000Z"},     // São Paulo: 3 Nov 23:59 -03
      {"Skipped 2", "2018-11-04T03:00:00.000Z"},     // 4 Nov 01:00 -02 (no midnight)
      {"Repeated 1", "2023-11-05T03:59:00.000Z"},    // Havana: 4 Nov 23:59 CDT
      {"Repeated 2", "2023-11-05T04:30:00.000Z"},    // 5 Nov 00:30 CDT
      {"Repeated 3", "2023-11-05T05:30:00.000Z"},    // 5 Nov 00:30 CST, again
  };
  for (const auto& [title, at] : meetings)
    s.create({{"type", "meeting"}, {"title", title}, {"happens_at", at}});

  struct Case {
    std::string zone, from, to;
    std::vector<std::string> expected;
  } cases[] = {
      {"America/Sao_Paulo", "2025-03-09", "2025-03-09", {"Late evening", "Spring 1", "Spring 2"}},
      {"America/Sao_Paulo", "2025-03-10", "2025-03-10", {"Spring 3", "Spring 4"}},
      {"UTC", "2025-03-10", "2025-03-10", {"Late evening", "Spring 3", "Spring 4"}},
      {"Asia/Tokyo", "2025-03-10", "2025-03-10", {"Late evening", "Spring 3", "Spring 4"}},
      {"America/New_York", "2025-11-01", "2025-11-01", {"Fall 1"}},
      {"America/New_York", "2025-11-02", "2025-11-02", {"Fall 2", "Fall 3"}},
      {"America/New_York", "2025-11-03", "2025-11-03", {"Fall 4"}},
      {"America/New_York", "2025-11-02", "", {"Fall 2", "Fall 3", "Fall 4"}},
      {"America/New_York",
       "",
       "2025-11-01",
       {"Fall 1", "Late evening", "Repeated 1", "Repeated 2", "Repeated 3", "Skipped 1",
        "Skipped 2", "Spring 1", "Spring 2", "Spring 3", "Spring 4"}},
      {"America/New_York", "2025-03-08", "2025-03-08", {"Spring 1"}},
      {"America/New_York", "2025-03-09", "2025-03-09", {"Late evening", "Spring 2", "Spring 3"}},
      {"America/New_York", "2025-03-10", "2025-03-10", {"Spring 4"}},
      {"America/Sao_Paulo", "2018-11-03", "2018-11-03", {"Skipped 1"}},
      {"America/Sao_Paulo", "2018-11-04", "2018-11-04", {"Skipped 2"}},
      {"America/Havana", "2023-11-04", "2023-11-04", {"Repeated 1"}},
      {"America/Havana", "2023-11-05", "2023-11-05", {"Repeated 2", "Repeated 3"}},
      {"America/Sao_Paulo", "2025-03-10", "2025-03-09", {}},  // inverted: nothing, no error
  };
  for (const auto& c : cases) {
    ASSERT_EQ(s.patch("/api/me", {{"timezone", c.zone}}).status, 200) << c.zone;
    std::string query = "/api/items?type=meeting&completion=all&order=title&date_field=happens_at";
    if (!c.from.empty()) query += "&date_from=" + c.from;
    if (!c.to.empty()) query += "&date_to=" + c.to;
    Reply r = s.get(query);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(titles(r), c.expected) << c.zone << " " << c.from << ".." << c.to;
  }
}

// The same rule for the record's own timestamps: an item completed a moment ago counts
// on today in the account's zone, and the date fields compare as dates.
TEST(ListPeriodFilter, CompletedAtAndDateFields) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("completed@example.com");
  ASSERT_EQ(s.patch("/api/me", {{"timezone", "Pacific/Kiritimati"}}).status, 200);  // UTC+14
  json a = s.create({{"type", "action"}, {"title", "Done late"}, {"focus_date", "2025-06-01"}});
  s.create({{"type", "action"}, {"title", "Still open"}, {"focus_date", "2025-06-02"}});
  ASSERT_EQ(s.post("/api/items/" + id_of(a) + "/complete", {{"note", "Concluída."}}).status, 200);
  const std::string completed = s.read(id_of(a))["completed_at"];
  ASSERT_GE(completed.size(), 10u);
  // UTC+14: the local day is the UTC date or the next one, never the UTC date minus one.
  Reply r = s.get("/api/items?type=action&completion=all&date_field=completed_at&date_to=" +
                  completed.substr(0, 10));
  ASSERT_EQ(r.status, 200);
  const bool local_is_next_day = titles(r).empty();
  Reply from = s.get("/api/items?type=action&completion=all&date_field=completed_at&date_from=" +
                     completed.substr(0, 10));
  EXPECT_EQ(titles(from), std::vector<std::string>{"Done late"});
  if (!local_is_next_day) EXPECT_EQ(titles(r), std::vector<std::string>{"Done late"});
  // An open item has no completion day, so it never matches a bound on it.
  EXPECT_EQ(titles(s.get("/api/items?type=action&completion=all&date_field=completed_at&"
                         "date_from=2000-01-01")),
            std::vector<std::string>{"Done late"});
  EXPECT_EQ(titles(s.get("/api/items?type=action&completion=all&date_field=focus_date&"
                         "date_from=2025-06-02&date_to=2025-06-02")),
            std::vector<std::string>{"Still open"});
}

// The list pages load 200 at a time and follow has_more; the pages join up without
// repeats or gaps, in the page's order, items without the date last.
TEST(ListPaging, PagesOf200JoinUpInOrderWithMissingDatesLast) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("paging@example.com");
  // 450 actions: a third without a due date, the rest over a few dates (many ties).
  for (int i = 0; i < 450; ++i) {
    json body = {{"type", "action"}, {"title", "Action " + std::to_string(i)}};
    if (i % 3 != 0) body["due_date"] = "2025-04-0" + std::to_string(1 + i % 7);
    s.create(body);
  }
  std::vector<json> seen;
  std::vector<int> offsets;
  bool has_more = true;
  for (int offset = 0; has_more; offset += 200) {
    offsets.push_back(offset);
    Reply r = s.get(
        "/api/items?type=action&order=due&dir=asc&completion=open&date_field="
        "created_at&limit=200&offset=" +
        std::to_string(offset));
    ASSERT_EQ(r.status, 200) << r.text;
    has_more = r.body["has_more"];
    for (const auto& item : r.body["items"]) seen.push_back(item);
    ASSERT_LE(offsets.size(), 3u);
  }
  EXPECT_EQ(offsets, (std::vector<int>{0, 200, 400}));
  ASSERT_EQ(seen.size(), 450u);
  std::set<std::string> ids;
  for (const auto& item : seen) ids.insert(id_of(item));
  EXPECT_EQ(ids.size(), 450u);
  // Dated items ascending, then every undated one.
  std::string last;
  bool undated = false;
  for (const auto& item : seen) {
    if (item["due_date"].is_null()) {
      undated = true;
      continue;
    }
    EXPECT_FALSE(undated) << "a dated item after an undated one: " << item["title"];
    EXPECT_GE(item["due_date"].get<std::string>(), last);
    last = item["due_date"];
  }
  // Exactly 200 is a full page with nothing after it.
  Reply exact = s.get("/api/items?type=action&order=due&dir=asc&limit=150&offset=300");
  EXPECT_EQ(exact.body["items"].size(), 150u);
  EXPECT_EQ(exact.body["has_more"], false);
}

// Waiting-fors by follow-up date, soonest first, those without one last, closed ones
// listed with the rest on a page that shows all.
TEST(ListPaging, WaitingByFollowUp) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("waiting@example.com");
  s.create({{"type", "waiting"}, {"title", "No date"}});
  s.create({{"type", "waiting"}, {"title", "Later"}, {"follow_up_date", "2025-05-10"}});
  json resolved =
      s.create({{"type", "waiting"}, {"title", "Resolved"}, {"follow_up_date", "2025-05-01"}});
  s.create({{"type", "waiting"}, {"title", "Sooner"}, {"follow_up_date", "2025-05-02"}});
  ASSERT_EQ(s.post("/api/items/" + id_of(resolved) + "/follow-up",
                   {{"note", "Chegou"}, {"result", "resolved"}})
                .status,
            200);
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  } cases[] = {
      {"completion=all", {"Resolved", "Sooner", "Later", "No date"}},
      {"completion=open", {"Sooner", "Later", "No date"}},
      {"completion=closed", {"Resolved"}},
      {"completion=all&dir=desc", {"Later", "Sooner", "Resolved", "No date"}},
  };
  for (const auto& c : cases) {
    Reply r = s.get("/api/items?type=waiting&order=follow_up&" + c.query +
                    "&date_field=created_at&limit=200&offset=0");
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(titles(r), c.expected) << c.query;
  }
}

// A project row names its current next action (the one in focus, else the soonest due,
// else the oldest), by project link or a part_of relation; null when it has none.
TEST(ListProjects, RowsCarryTheirNextAction) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("projects@example.com");
  json house = s.create({{"type", "project"}, {"title", "Reforma"}, {"tags", {"casa"}}});
  json trip = s.create({{"type", "project"}, {"title", "Viagem"}});
  json empty = s.create({{"type", "project"}, {"title", "Sem ações"}});
  json goal = s.create({{"type", "goal"}, {"title", "Saúde"}});
  s.create({{"type", "action"}, {"title", "Oldest"}, {"project_id", house["id"]}});
  s.create({{"type", "action"},
            {"title", "Due soon"},
            {"project_id", house["id"]},
            {"due_date", "2025-05-01"}});
  json done = s.create({{"type", "action"},
                        {"title", "Done already"},
                        {"project_id", house["id"]},
                        {"focus_date", "2025-04-01"}});
  ASSERT_EQ(s.post("/api/items/" + id_of(done) + "/complete", {{"note", "x"}}).status, 200);
  json linked = s.create({{"type", "action"}, {"title", "Passagens"}});
  ASSERT_EQ(s.post("/api/items/" + id_of(linked) + "/relations",
                   {{"to_id", trip["id"]}, {"kind", "part_of"}})
                .status,
            200);
  s.create({{"type", "waiting"}, {"title", "Orçamento"}, {"project_id", empty["id"]}});

  Reply r = s.get(
      "/api/items?type=project&order=updated&dir=desc&completion=all&date_field="
      "created_at&limit=200&offset=0");
  ASSERT_EQ(r.status, 200);
  std::map<std::string, json> next;
  for (const auto& item : r.body["items"]) next[item["title"]] = item["next_action"];
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(next["Reforma"]["title"], "Due soon");
  EXPECT_EQ(next["Viagem"]["title"], "Passagens");
  EXPECT_TRUE(next["Sem ações"].is_null());
  // Completing the next action moves the row on to the following one.
  json soon = s.get("/api/items?type=action&order=due").body["items"][0];
  ASSERT_EQ(soon["title"], "Due soon");
  ASSERT_EQ(s.post("/api/items/" + id_of(soon) + "/complete", {{"note", "x"}}).status, 200);
  const json projects = s.get("/api/items?type=project&completion=all").body["items"];
  for (const auto& item : projects)
    if (item["title"] == "Reforma") EXPECT_EQ(item["next_action"]["title"], "Oldest");
  // The Next page's create dialog lists active projects by title.
  ASSERT_EQ(s.post("/api/items/" + id_of(trip) + "/pause", json::object()).status, 200);
  EXPECT_EQ(titles(s.get("/api/items?type=project&status=active&order=title&dir=asc&limit=100")),
            (std::vector<std::string>{"Reforma", "Sem ações"}));
  (void)goal;
}

// The tag picker of each page lists the tags of that page's types only.
TEST(ListTags, CatalogueOfThePageTypes) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("tags@example.com");
  s.create({{"type", "action"}, {"title", "A"}, {"tags", {"Casa", "urgente"}}});
  s.create({{"type", "note"}, {"title", "N"}, {"tags", {"leitura"}}});
  s.create({{"type", "reference"}, {"title", "R"}, {"tags", {"manual", "casa"}}});
  json w = s.create({{"type", "waiting"}, {"title", "W"}, {"tags", {"obra"}}});
  // A closed item still carries its tags on pages that list closed items.
  ASSERT_EQ(s.post("/api/items/" + id_of(w) + "/cancel", {{"note", "x"}}).status, 200);
  struct Case {
    std::string query;
    json expected;
  } cases[] = {
      {"?type=action", {"casa", "urgente"}},
      {"?type=reference,note", {"casa", "leitura", "manual"}},
      {"?type=waiting", {"obra"}},
      {"?type=someday", json::array()},
      {"", {"casa", "leitura", "manual", "obra", "urgente"}},
  };
  for (const auto& c : cases) {
    Reply r = s.get("/api/tags" + c.query);
    ASSERT_EQ(r.status, 200) << c.query;
    EXPECT_EQ(r.body["tags"], c.expected) << c.query;
  }
  // A list filtered by the tags of the address (any of them), as a JSON array text.
  EXPECT_EQ(titles(s.get("/api/items?type=reference,note&order=title&tags=%5B%22casa%22%2C%22"
                         "leitura%22%5D")),
            (std::vector<std::string>{"N", "R"}));
}

// Someday: discard closes the idea with the page's note; promote to an action carries
// the title, due date and tags, and the idea leaves the open list.
TEST(ListSomeday, DiscardAndPromote) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("someday@example.com");
  json discard = s.create({{"type", "someday"}, {"title", "Aprender tuba"}});
  json promote = s.create({{"type", "someday"}, {"title", "Horta"}, {"tags", {"casa"}}});
  Reply cancelled =
      s.post("/api/items/" + id_of(discard) + "/cancel", {{"note", "Descartada do Someday."}});
  ASSERT_EQ(cancelled.status, 200) << cancelled.text;
  json after = s.read(id_of(discard));
  EXPECT_EQ(after["status"], "cancelled");
  bool noted = false;
  for (const auto& e : after["events"])
    if (e["kind"] == "status" && e["note"] == "Descartada do Someday.") noted = true;
  EXPECT_TRUE(noted);

  Reply promoted =
      s.post("/api/items/" + id_of(promote) + "/promote", {{"type", "action"},
                                                           {"title", "Comprar sementes"},
                                                           {"due_date", "2025-09-01"},
                                                           {"tags", {"casa", "#Jardim"}}});
  ASSERT_EQ(promoted.status, 200) << promoted.text;
  EXPECT_EQ(promoted.body["item"]["title"], "Comprar sementes");
  json action = s.read(id_of(promoted.body["item"]));
  EXPECT_EQ(action["type"], "action");
  EXPECT_EQ(action["status"], "open");
  EXPECT_EQ(action["due_date"], "2025-09-01");
  EXPECT_EQ(action["tags"], json({"casa", "jardim"}));

  EXPECT_EQ(titles(s.get("/api/items?type=someday&order=updated&dir=desc&completion=open")),
            std::vector<std::string>{});
  EXPECT_EQ(titles(s.get("/api/items?type=someday&order=title&completion=closed")),
            (std::vector<std::string>{"Aprender tuba", "Horta"}));
}

// The palette's request: every word by prefix, whatever its case and accents, long
// prefixes included; titles holding the words before items that only mention them.
TEST(ListSearch, PrefixesCaseAndAccentsTitlesFirst) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("search@example.com");
  s.create({{"type", "note"}, {"title", "Ata"}, {"content", "A reunião semanal e o relatório"}});
  s.create({{"type", "action"}, {"title", "Reunião de orçamento"}});
  s.create({{"type", "reference"}, {"title", "Relatório anual"}});
  s.create({{"type", "action"}, {"title", "Relatórios trimestrais"}});
  json closed = s.create({{"type", "action"}, {"title", "Reuniões antigas"}});
  ASSERT_EQ(s.post("/api/items/" + id_of(closed) + "/complete", {{"note", "x"}}).status, 200);
  struct Case {
    std::string q;
    std::vector<std::string> expected;
  } cases[] = {
      {"reuniao", {"Reunião de orçamento", "Ata"}},
      {"Reuni%C3%A3o", {"Reunião de orçamento", "Ata"}},
      {"REUNI", {"Reuniões antigas", "Reunião de orçamento", "Ata"}},
      {"reuni%C3%B5", {"Reuniões antigas"}},
      {"relat", {"Relatórios trimestrais", "Relatório anual", "Ata"}},
      {"relatorios", {"Relatórios trimestrais"}},
      {"orcam+REUN", {"Reunião de orçamento"}},
      {"semanal+relat", {"Ata"}},
      {"re",
       {"Reuniões antigas", "Relatórios trimestrais", "Relatório anual", "Reunião de orçamento",
        "Ata"}},
      {"relatoriosx", {}},
      {"xyzzyq", {}},
      {"reuniao+xyzzyq", {}},
  };
  for (const auto& c : cases) {
    // Exactly what the palette sends.
    Reply r = s.get("/api/items?q=" + c.q + "&include_closed=1&limit=40");
    ASSERT_EQ(r.status, 200) << c.q << " " << r.text;
    EXPECT_EQ(titles(r), c.expected) << c.q;
    EXPECT_EQ(r.body["has_more"], false) << c.q;
  }
}

// A prefix that begins more terms than are worth listing is still found whole, and a
// renamed title no longer matches through the word it lost.
TEST(ListSearch, PrefixesOfManyTermsAndRenamedTitles) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("many@example.com");
  std::vector<json> made;
  for (int i = 0; i < 40; ++i) {
    const std::string suffix = {static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26)};
    made.push_back(s.create({{"type", "note"}, {"title", "Zanzibar" + suffix}}));
  }
  auto count = [&](const std::string& q) {
    Reply r = s.get("/api/items?q=" + q + "&include_closed=1&limit=100");
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body["items"].size();
  };
  EXPECT_EQ(count("zanzi"), 40u);
  EXPECT_EQ(count("ZANZIBARA"), 26u);
  EXPECT_EQ(count("zanzibarb"), 14u);
  EXPECT_EQ(count("zanzibarbn"), 1u);
  ASSERT_EQ(
      s.patch("/api/items/" + id_of(made[0]), {{"revision", 1}, {"title", "Outro nome"}}).status,
      200);
  EXPECT_EQ(count("zanzibara"), 25u);
  EXPECT_EQ(count("zanzibaraa"), 0u);
  EXPECT_EQ(count("outro"), 1u);
  // Paging through a ranked search with an expanded prefix.
  Reply first = s.get("/api/items?q=zanzi&include_closed=1&limit=30&offset=0");
  Reply second = s.get("/api/items?q=zanzi&include_closed=1&limit=30&offset=30");
  EXPECT_EQ(first.body["has_more"], true);
  EXPECT_EQ(second.body["has_more"], false);
  EXPECT_EQ(first.body["items"].size() + second.body["items"].size(), 39u);
}

}  // namespace

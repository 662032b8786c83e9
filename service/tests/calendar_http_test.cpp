// Google Calendar against a loopback stand-in of Google: connecting with PKCE and a
// state that can be used once, syncing in pages, incremental syncs, a full resync when
// the sync token expires, failures midway, disconnecting (which revokes), and one
// account never seeing another's tokens or events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <set>

#include "db_peek.h"
#include "google_standin.h"
#include "model_standin.h"
#include "service_process.h"

using namespace orvane::test;

namespace {

const char* kNotConfigured = "O Google Agenda ainda não foi configurado neste ambiente.";
const char* kFinishFailed = "Não foi possível concluir a conexão com o Google Agenda.";

// Decodes %XX and turns '+' into a space. A '%' with fewer than two characters after it is copied
// as it stands, so "a%2" stays "a%2". The two characters must be hex digits, since stoi throws
// when it finds none.
std::string url_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// Splits before decoding, so an encoded '&' or '=' inside a value does not break it:
// "u?scope=a%26b&state=x" gives scope "a&b" and state "x". Keys are not decoded, and the last of a
// repeated key wins.
std::map<std::string, std::string> query_of(const std::string& url) {
  std::map<std::string, std::string> out;
  std::string q = url.substr(url.find('?') + 1);
  std::size_t start = 0;
  while (start < q.size()) {
    std::size_t end = q.find('&', start);
    // The last pair has no '&' after it and runs to the end of the string.
    if (end == std::string::npos) end = q.size();
    const std::string pair = q.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    out[pair.substr(0, eq)] = url_decode(pair.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

// Builds a timed event in the shape Google's API uses. The times pass through as given, offset
// included, so a test can check the conversion to UTC. An empty title leaves "summary" out
// altogether, as for an event without a name.
json timed(const std::string& id, const std::string& title, const std::string& start,
           const std::string& end) {
  json e = {{"id", id},
            {"status", "confirmed"},
            {"htmlLink", "https://calendar.example/" + id},
            {"start", {{"dateTime", start}}},
            {"end", {{"dateTime", end}}},
            {"iCalUID", id + "@google.com"}};
  if (!title.empty()) e["summary"] = title;
  return e;
}

// Each test gets its own provider and service, since gtest builds a new fixture per test.
// Connecting takes two steps: authorise() goes through the provider and the callback, and then
// "finish", sent from the account's own session, makes the connection.
class CalendarHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Done for the suite, ahead of the first fixture, because the service process is started while
    // the fixture is being constructed.
    setenv("ORVANE_GOOGLE_CLIENT_SECRET", GoogleStandIn::kClientSecret, 1);
  }

  // Static because it runs inside a member initialiser, while the fixture is still being
  // constructed.
  static std::vector<std::string> with_extra(std::vector<std::string> args) {
    args.insert(args.end(), extra_flags_.begin(), extra_flags_.end());
    return args;
  }
  // Flags a derived suite adds to every service it starts.
  static inline std::vector<std::string> extra_flags_;

  // Declared before the service, whose arguments are taken from google.flags().
  GoogleStandIn google;
  ServiceProcess service{ServiceProcess::Options{.args = with_extra(google.flags())}};

  // connect → the provider's consent → the callback; returns the state and where the
  // browser was sent.
  std::pair<std::string, std::string> authorise(Session& s, const std::string& user, bool desktop,
                                                const std::string& scope = GoogleStandIn::kScope) {
    // The desktop app names itself in the body, while the web page sends an empty one, which the
    // route has to accept. The choice decides where the callback sends the browser.
    Reply r = desktop ? s.post("/api/plugins/google-calendar/connect", {{"client", "desktop"}})
                      : s.post_raw("/api/plugins/google-calendar/connect", "");
    EXPECT_EQ(r.status, 200) << r.text;
    // The EXPECT above does not stop the function, so without this check a refused connect would
    // throw on the missing "url". The caller then gets two empty strings.
    if (!r.body.is_object() || !r.body["url"].is_string()) {
      ADD_FAILURE() << "connect: " << r.status << " " << r.text;
      return {};
    }
    const std::string url = r.body["url"];
    // A prefix test: rfind from position 0 can match only at the start.
    EXPECT_EQ(url.rfind(google.base() + "/auth?", 0), 0u) << url;
    auto q = query_of(url);
    // Operator [] gives an empty string for a missing parameter, so its absence fails the
    // comparison instead of throwing. The scope asked for is always the full one; the `scope`
    // argument only sets what the provider grants, so a test can grant less.
    EXPECT_EQ(q["scope"], GoogleStandIn::kScope);
    EXPECT_EQ(q["code_challenge_method"], "S256");
    EXPECT_EQ(q["response_type"], "code");
    EXPECT_EQ(q["client_id"], GoogleStandIn::kClientId);
    EXPECT_EQ(q["state"].size(), 43u);
    const std::string code = google.issue_code(user, q["code_challenge"], q["redirect_uri"], scope);
    return {q["state"], callback(q["state"], code)};
  }

  // The browser coming back from Google, with no session of ours.
  std::string callback(const std::string& state, const std::string& code) {
    // A plain client without a cookie, so the callback has to work from the state alone. It does
    // not follow redirects by default, which leaves the 302 and its Location to be checked.
    httplib::Client browser("127.0.0.1", service.port());
    auto res =
        browser.Get("/api/plugins/google-calendar/callback?state=" + state + "&code=" + code);
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    return res->get_header_value("Location");
  }

  // Connects through the desktop route. A failed ASSERT leaves only this helper, so the calling
  // test carries on and fails at its next step.
  void connect(Session& s, const std::string& user) {
    auto [state, location] = authorise(s, user, true);
    ASSERT_EQ(s.post("/api/plugins/google-calendar/finish", {{"state", state}}).status, 200);
  }

  // Runs a single pass, which may stop with pages still to fetch; "has_more" in the result tells.
  json sync(Session& s) {
    Reply r = s.post("/api/plugins/google-calendar/sync", nullptr);
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body;
  }

  // Repeats the pass until nothing is left and returns the last reply. The limit of ten keeps a
  // service that always reports more from hanging the test.
  json sync_all(Session& s) {
    json last;
    for (int i = 0; i < 10; ++i) {
      last = sync(s);
      if (!last["result"]["has_more"].get<bool>()) break;
    }
    return last;
  }

  // Keyed by title, so events that share one collapse into a single entry and the size can be
  // lower than the number of events. Both dates are included: events on the 31st are found through
  // it.
  std::map<std::string, json> january(Session& s) {
    Reply r = s.get("/api/calendar/events?from=2027-01-01&to=2027-01-31");
    EXPECT_EQ(r.status, 200) << r.text;
    std::map<std::string, json> by_title;
    for (const auto& e : r.body["events"]) by_title[e["title"]] = e;
    return by_title;
  }
};

TEST_F(CalendarHttp, AStateIsUsedOnceByItsOwnAccountWithinTenMinutes) {
  Session ana{service}, bia{service};
  ana.sign_in("ana@example.com");
  bia.sign_in("bia@example.com");

  auto [web_state, web_to] = authorise(ana, "ana", false);
  EXPECT_EQ(web_to, "/settings/user?plugin=google-calendar&oauth=" + web_state);
  auto [state, desktop_to] = authorise(ana, "ana", true);
  EXPECT_EQ(desktop_to, "orvane://oauth/google-calendar?oauth=" + state);
  // The same address opened again does not count a second time.
  EXPECT_NE(callback(state, "code-again").find("plugin_error=1"), std::string::npos);

  // As long as a real state, 43 characters, so it is refused for being unknown and not for its
  // length.
  const std::string forged(43, 'A');
  EXPECT_EQ(ana.post("/api/plugins/google-calendar/finish", {{"state", forged}}).body["error"],
            kFinishFailed);
  // Bia's attempt fails without using the state up, since Ana finishes with the same one on the
  // next line.
  EXPECT_EQ(bia.post("/api/plugins/google-calendar/finish", {{"state", state}}).status, 400);
  ASSERT_EQ(ana.post("/api/plugins/google-calendar/finish", {{"state", state}}).status, 200);
  EXPECT_EQ(ana.post("/api/plugins/google-calendar/finish", {{"state", state}}).status,
            400);  // replay
  EXPECT_TRUE(ana.get("/api/calendar/calendars").body["plugin"]["connected"].get<bool>());
  EXPECT_FALSE(bia.get("/api/calendar/calendars").body["plugin"]["connected"].get<bool>());

  // Older than ten minutes.
  auto [old_state, old_to] = authorise(bia, "bia", false);
  {
    DbPeek db(service.data_dir());
    // Ages the state by 601,000 ms, ten minutes and one second, instead of waiting for it to
    // expire.
    db.exec("UPDATE calendar_oauth_states SET created_ms = created_ms - 601000 WHERE used = 0");
  }
  EXPECT_EQ(bia.post("/api/plugins/google-calendar/finish", {{"state", old_state}}).status, 400);

  // A grant without calendar access is refused.
  auto [narrow, narrow_to] = authorise(bia, "bia", false, "openid email");
  EXPECT_EQ(bia.post("/api/plugins/google-calendar/finish", {{"state", narrow}}).body["error"],
            "Autorize a leitura dos calendários e eventos para conectar o Google Agenda.");

  // A provider error comes back marked so.
  auto r = ana.post("/api/plugins/google-calendar/connect", nullptr);
  // Ana is already connected by now, and asking to connect again still yields an address with a
  // new state.
  const std::string s = query_of(r.body["url"])["state"];
  httplib::Client browser("127.0.0.1", service.port());
  // Sent by hand because callback() always passes a code, whereas a refusal at the provider comes
  // back with an error instead.
  auto back =
      browser.Get("/api/plugins/google-calendar/callback?state=" + s + "&error=access_denied");
  ASSERT_TRUE(back);
  // No client was named in the connect call, so the error returns to the web page. The state is
  // still passed along.
  EXPECT_EQ(back->get_header_value("Location"),
            "/settings/user?plugin=google-calendar&oauth=" + s + "&plugin_error=1");
}

TEST_F(CalendarHttp,
       SyncsInPagesThenIncrementallyThenFullyAfterAnExpiredTokenAndDisconnectRevokes) {
  google.expires_in = 30;  // inside the refresh margin: every pass refreshes
  // "primary" decides what is synced at first: this calendar is selected on connecting, and the
  // team one below stays out until it is chosen.
  google.add_calendar("ana", {{"id", "ana@example.com"},
                              {"summary", "ana@example.com"},
                              {"primary", true},
                              {"accessRole", "owner"}});
  google.add_calendar(
      "ana", {{"id", "team@group.example"}, {"summary", "Equipe"}, {"accessRole", "reader"}});
  json planning =
      timed("e1", "Planejamento", "2027-01-05T10:00:00-03:00", "2027-01-05T11:00:00-03:00");
  planning["hangoutLink"] = "https://meet.example/abc";
  // One attendee of each kind: the user, a guest who accepted, a room, and a guest who declined.
  // Later checks depend on this order.
  planning["attendees"] = {
      {{"email", "ana@example.com"}, {"self", true}, {"responseStatus", "accepted"}},
      {{"email", "bruno@example.com"}, {"displayName", "Bruno"}, {"responseStatus", "accepted"}},
      {{"email", "room@resource.example"}, {"resource", true}},
      {{"email", "carla@example.com"}, {"displayName", "Carla"}, {"responseStatus", "declined"}}};
  google.put_event("ana", "ana@example.com", planning);
  // Has no title, so it must be listed under the placeholder "(sem título)".
  google.put_event("ana", "ana@example.com",
                   timed("e2", "", "2027-01-06T12:00:00Z", "2027-01-06T13:00:00Z"));
  // An all-day event carries "date" in place of "dateTime", so it has days but no instant, and its
  // "starts_at" must be null.
  google.put_event("ana", "ana@example.com",
                   {{"id", "e3"},
                    {"summary", "Feriado"},
                    {"start", {{"date", "2027-01-10"}}},
                    {"end", {{"date", "2027-01-12"}}}});
  for (int week = 0; week < 2; ++week) {
    // Appends one digit to "2027-01-1": 3 for the first round and 9 for the second. A third round
    // would append 15 and give no valid date.
    const std::string day = "2027-01-1" + std::to_string(3 + week * 6);  // 13th, 19th
    json e =
        timed("weekly_" + std::to_string(week), "Semanal", day + "T14:00:00Z", day + "T15:00:00Z");
    // Both occurrences name the same series and share one iCalUID, replacing the one that timed()
    // derives from each event's id.
    e["recurringEventId"] = "weekly";
    e["iCalUID"] = "weekly@google.com";
    e["originalStartTime"] = {{"dateTime", day + "T14:00:00Z"}};
    google.put_event("ana", "ana@example.com", e);
  }
  // Events e6 to e9 fall on the 26th to the 29th and bring the primary calendar to nine. Later
  // steps cancel e6 and forget e7.
  for (int i = 6; i <= 9; ++i)
    google.put_event("ana", "ana@example.com",
                     timed("e" + std::to_string(i), "Evento " + std::to_string(i),
                           "2027-01-2" + std::to_string(i) + "T12:00:00Z",
                           "2027-01-2" + std::to_string(i) + "T12:30:00Z"));
  google.put_event("ana", "team@group.example",
                   timed("t1", "Da equipe", "2027-01-07T12:00:00Z", "2027-01-07T13:00:00Z"));
  google.add_calendar(
      "bia", {{"id", "bia@example.com"}, {"summary", "bia@example.com"}, {"primary", true}});
  google.put_event("bia", "bia@example.com",
                   timed("b1", "Particular", "2027-01-08T12:00:00Z", "2027-01-08T13:00:00Z"));

  Session ana{service}, bia{service};
  ana.sign_in("ana@example.com");
  bia.sign_in("bia@example.com");
  // Asked before connecting, so the refusal must tell the user to connect.
  EXPECT_EQ(ana.post("/api/plugins/google-calendar/sync", nullptr).body["error"],
            "Conecte o Google Agenda para abrir seus compromissos.");
  connect(ana, "ana");
  connect(bia, "bia");

  // Nine events at two a page: four pages in the first pass, the rest in the second.
  json first = sync(ana);
  EXPECT_TRUE(first["result"]["has_more"].get<bool>());
  EXPECT_EQ(first["plugin"]["account_name"], "ana@example.com");
  json second = sync(ana);
  EXPECT_FALSE(second["result"]["has_more"].get<bool>());
  EXPECT_FALSE(second["plugin"]["last_synced_at"].is_null());
  // Covers every listing so far. Bia has connected but not synced yet, so a query for any calendar
  // other than Ana's primary would be a mistake. With singleEvents Google returns each occurrence
  // of a series as an event of its own.
  for (const auto& q : google.event_queries()) {
    EXPECT_NE(q.find("singleEvents=true"), std::string::npos) << q;
    EXPECT_EQ(q.rfind("ana@example.com?", 0), 0u)
        << "only the primary calendar is selected at first: " << q;
  }
  // The access tokens last only 30 seconds here, so the passes cannot have run on the first one
  // alone.
  EXPECT_GT(google.refreshes(), 0);

  json state = ana.get("/api/calendar/calendars").body;
  ASSERT_EQ(state["calendars"].size(), 2u);
  // Compares the whole object, so a field added to the answer fails here too.
  EXPECT_EQ(state["calendars"][0], (json{{"id", "ana@example.com"},
                                         {"title", "ana@example.com"},
                                         {"selected", true},
                                         {"available", true}}));
  EXPECT_EQ(state["calendars"][1]["selected"], false);

  auto events = january(ana);
  ASSERT_EQ(events.size(), 8u);  // nine, the two weekly ones under one title
  // A reference into `events`, which is assigned anew after the incremental sync. It must not be
  // used past that point, which is why the id is copied into a string below.
  const json& e1 = events["Planejamento"];
  // 10:00 at -03:00 is 13:00 in UTC, the form in which the service returns its times.
  EXPECT_EQ(e1["starts_at"], "2027-01-05T13:00:00.000Z");
  EXPECT_EQ(e1["ends_at"], "2027-01-05T14:00:00.000Z");
  EXPECT_EQ(e1["conference_url"], "https://meet.example/abc");
  EXPECT_EQ(e1["url"], "https://calendar.example/e1");
  ASSERT_EQ(e1["attendees"].size(), 4u);
  EXPECT_EQ(e1["attendees"][1]["name"], "Bruno");
  EXPECT_TRUE(e1["attendees"][0]["self"].get<bool>());
  EXPECT_TRUE(e1["attendees"][2]["resource"].get<bool>());
  EXPECT_TRUE(e1["attendees"][3]["declined"].get<bool>());
  EXPECT_TRUE(events.count("(sem título)"));
  EXPECT_EQ(events["Feriado"]["start_date"], "2027-01-10");
  EXPECT_EQ(events["Feriado"]["end_date"], "2027-01-12");  // exclusive, as Google gives it
  EXPECT_TRUE(events["Feriado"]["starts_at"].is_null());
  EXPECT_EQ(events["Semanal"]["series_id"], "weekly");
  EXPECT_EQ(events["Semanal"]["ical_uid"], "weekly@google.com");
  EXPECT_FALSE(events["Semanal"]["original_start"].is_null());
  // These dates are 59 days apart and are refused, while the 30 between the ends of january() are
  // accepted.
  EXPECT_EQ(ana.get("/api/calendar/events?from=2027-01-01&to=2027-03-01").status, 400);

  // The event page: participants linked to people, the series, open work of the people.
  const std::string e1_id = e1["id"];
  const std::string bruno = ana.create({{"type", "person"}, {"title", "Bruno Lima"}})["id"];
  ana.create({{"type", "waiting"},
              {"title", "Orçamento do Bruno"},
              {"people", {{{"id", bruno}, {"role", "responsible"}}}}});
  // The person exists but the address is not among the event's attendees, so there is nothing to
  // link.
  EXPECT_EQ(ana.put("/api/calendar/events/" + e1_id + "/people",
                    {{"email", "zed@example.com"}, {"person_id", bruno}})
                .status,
            404);
  ASSERT_EQ(ana.put("/api/calendar/events/" + e1_id + "/people",
                    {{"email", "bruno@example.com"}, {"person_id", bruno}})
                .status,
            200);
  // Created already done, so it can be linked to the event without also counting as open work.
  const std::string meeting = ana.create({{"type", "meeting"},
                                          {"title", "Ata"},
                                          {"status", "done"},
                                          {"happens_at", "2027-01-05T13:00:00Z"},
                                          {"completed_at", "2027-01-05T13:00:00Z"}})["id"];
  ASSERT_EQ(ana.put("/api/calendar/events/" + e1_id + "/meetings",
                    {{"meeting_id", meeting}, {"remove", false}})
                .status,
            200);
  // The id is real but belongs to a person, and only a meeting can be linked here.
  EXPECT_EQ(ana.put("/api/calendar/events/" + e1_id + "/meetings",
                    {{"meeting_id", bruno}, {"remove", false}})
                .status,
            404);
  json ctx = ana.get("/api/calendar/events/" + e1_id + "?scope=all").body;
  ASSERT_EQ(ctx["participants"].size(), 2u);  // neither the user nor the room
  EXPECT_EQ(ctx["participants"][0]["person_id"], bruno);
  EXPECT_EQ(ctx["participants"][0]["person_name"], "Bruno Lima");
  // Carla declined and is still listed as a participant, unlinked, because only Bruno's address
  // was tied to a person.
  EXPECT_TRUE(ctx["participants"][1]["person_id"].is_null());
  EXPECT_EQ(ctx["linked_meeting_ids"], json::array({meeting}));
  EXPECT_EQ(ctx["linked_meetings"][0]["url"], "/i/" + meeting);
  // Bruno's waiting item alone: it reaches the event through the person linked to his address.
  ASSERT_EQ(ctx["open_items"].size(), 1u);
  EXPECT_EQ(ctx["open_items"][0]["title"], "Orçamento do Bruno");
  // Briefs from the records: people and their open work, the linked meeting's notes
  // (cut, and the cut reported), each record named as a source.
  ASSERT_EQ(
      ana.patch("/api/items/" + meeting, {{"content", std::string(2000, 'x')}, {"revision", 1}})
          .status,
      200);
  // The linked meeting now holds 2,000 characters, more than the brief quotes, so the answer must
  // report that it was truncated.
  Reply brief = ana.post("/api/calendar/events/" + e1_id + "/briefing", {{"scope", "all"}});
  ASSERT_EQ(brief.status, 200) << brief.text;
  const std::string content = brief.body["content"];
  EXPECT_NE(content.find("Bruno Lima"), std::string::npos) << content;
  EXPECT_NE(content.find("Orçamento do Bruno"), std::string::npos) << content;
  EXPECT_NE(content.find("**Ata**"), std::string::npos) << content;
  EXPECT_TRUE(brief.body["coverage"]["truncated"].get<bool>());
  std::set<std::string> sources;
  for (const auto& src : brief.body["sources"]) sources.insert(src["id"].get<std::string>());
  EXPECT_TRUE(sources.count(bruno) && sources.count(meeting)) << brief.text;
  // The narrower scope leaves the meeting out, so nothing is cut and "truncated" is false although
  // the long notes are still there.
  Reply people_only =
      ana.post("/api/calendar/events/" + e1_id + "/briefing", {{"scope", "people"}});
  EXPECT_EQ(people_only.body["content"].get<std::string>().find("**Ata**"), std::string::npos);
  EXPECT_FALSE(people_only.body["coverage"]["truncated"].get<bool>());
  EXPECT_EQ(ana.post("/api/calendar/events/" + e1_id + "/briefing", {{"scope", "series"}}).status,
            400);
  // Answered as if the event did not exist, so Bia cannot learn that the id belongs to someone
  // else.
  EXPECT_EQ(bia.post("/api/calendar/events/" + e1_id + "/briefing", {{"scope", "all"}}).status,
            404);
  json weekly = ana.get("/api/calendar/events/" + events["Semanal"]["id"].get<std::string>() +
                        "?scope=series")
                    .body;
  // The series has two occurrences and the one being viewed is left out of the list.
  EXPECT_EQ(weekly["series_events"].size(), 1u);

  // Another account sees none of it.
  sync_all(bia);
  auto bia_events = january(bia);
  EXPECT_EQ(bia_events.size(), 1u);
  EXPECT_TRUE(bia_events.count("Particular"));
  EXPECT_EQ(bia.get("/api/calendar/events/" + e1_id + "?scope=all").status, 404);
  EXPECT_EQ(bia.put("/api/calendar/events/" + e1_id + "/people",
                    {{"email", "bruno@example.com"}, {"person_id", bruno}})
                .status,
            404);

  // Incremental: a change, a cancellation and a new event, asked with the sync token.
  planning["summary"] = "Planejamento trimestral";
  // The same id with a new title, which replaces the stored event instead of adding another.
  google.put_event("ana", "ana@example.com", planning);
  google.cancel_event("ana", "ana@example.com", "e6");
  google.put_event("ana", "ana@example.com",
                   timed("e10", "Novo", "2027-01-30T12:00:00Z", "2027-01-30T13:00:00Z"));
  // Three changes at two a page take two pages, which still fit in one pass.
  EXPECT_FALSE(sync(ana)["result"]["has_more"].get<bool>());
  // The last query is the one for the second page, so the sync token has to be sent with every
  // page of an incremental listing and not just with the first.
  EXPECT_NE(google.event_queries().back().find("syncToken=sync-"), std::string::npos);
  events = january(ana);
  EXPECT_TRUE(events.count("Planejamento trimestral"));
  EXPECT_FALSE(events.count("Planejamento"));
  EXPECT_FALSE(events.count("Evento 6"));
  EXPECT_TRUE(events.count("Novo"));
  EXPECT_EQ(events["Planejamento trimestral"]["id"], e1_id);  // links survive a change

  // A failure midway keeps the pages stored and says so; the next pass goes on.
  google.put_event("ana", "ana@example.com",
                   timed("e11", "Onze", "2027-01-31T10:00:00Z", "2027-01-31T10:30:00Z"));
  google.put_event("ana", "ana@example.com",
                   timed("e12", "Doze", "2027-01-31T11:00:00Z", "2027-01-31T11:30:00Z"));
  google.put_event("ana", "ana@example.com",
                   timed("e13", "Treze", "2027-01-31T12:00:00Z", "2027-01-31T12:30:00Z"));
  // Lets one more page through and fails after it. Of the three new events the first page carries
  // Onze and Doze, and Treze is on the page that fails.
  google.fail_event_pages_after = google.served_pages() + 1;
  Reply failed = ana.post("/api/plugins/google-calendar/sync", nullptr);
  EXPECT_EQ(failed.status, 502);
  json after_failure = ana.get("/api/calendar/calendars").body["plugin"];
  EXPECT_EQ(after_failure["last_error"], failed.body["error"]);
  // The failed pass has to clear this flag, or the next sync would be refused as already running.
  EXPECT_FALSE(after_failure["syncing"].get<bool>());
  events = january(ana);
  EXPECT_TRUE(events.count("Onze"));
  EXPECT_TRUE(events.count("Doze"));
  EXPECT_FALSE(events.count("Treze"));
  // Turns the failure off again. The next pass must both fetch Treze and clear the stored error.
  google.fail_event_pages_after = -1;
  EXPECT_TRUE(sync(ana)["plugin"]["last_error"].is_null());
  EXPECT_TRUE(january(ana).count("Treze"));

  // The sync token expires (410): a full listing, and what it no longer has goes.
  google.expire_sync_tokens();
  // Unlike cancel_event, this leaves no cancellation to report. Only a full listing can reveal
  // that e7 is gone, by its absence.
  google.forget_event("ana", "ana@example.com", "e7");
  sync_all(ana);
  events = january(ana);
  EXPECT_FALSE(events.count("Evento 7"));
  EXPECT_TRUE(events.count("Planejamento trimestral"));
  EXPECT_TRUE(events.count("Treze"));
  bool full_after_gone = false;
  auto queries = google.event_queries();
  // Looks for a query with a sync token followed directly by one with a time window: the rejected
  // incremental request and the start of the full listing. It starts at 1 because each step looks
  // back by one.
  for (std::size_t i = 1; i < queries.size(); ++i)
    full_after_gone |= queries[i - 1].find("syncToken") != std::string::npos &&
                       queries[i].find("timeMin=") != std::string::npos;
  EXPECT_TRUE(full_after_gone);

  // Choosing the team calendar brings its events in.
  ASSERT_EQ(ana.put("/api/calendar/calendars", {{"ids", {"ana@example.com", "team@group.example"}}})
                .status,
            200);
  // Not one of Ana's calendars, so the request is refused, and the choice made just before stays
  // in force: the team's event arrives with the next sync.
  EXPECT_EQ(ana.put("/api/calendar/calendars", {{"ids", {"someone-else@example.com"}}}).status,
            400);
  sync_all(ana);
  EXPECT_TRUE(january(ana).count("Da equipe"));

  // Tokens are sealed at rest.
  {
    DbPeek db(service.data_dir());
    // Counts rows in which a token can still be read as text. The count of 2 below shows that the
    // rows are there, so this zero does not come from an empty table.
    EXPECT_EQ(
        db.scalar("SELECT count(*) FROM calendar_connections WHERE refresh_token LIKE '%refresh-%' "
                  "OR access_token LIKE '%access-%'"),
        0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM calendar_connections"), 2);
  }

  // Disconnecting gives the grant back and forgets the events; Bia keeps hers.
  const auto ana_tokens = google.refresh_tokens_of("ana");
  ASSERT_EQ(ana.del("/api/plugins/google-calendar").status, 200);
  bool revoked = false;
  // It is enough that one of the tokens issued to Ana was revoked.
  for (const auto& t : ana_tokens) revoked |= google.revoked(t);
  EXPECT_TRUE(revoked);
  json gone = ana.get("/api/calendar/calendars").body;
  EXPECT_FALSE(gone["plugin"]["connected"].get<bool>());
  EXPECT_TRUE(gone["calendars"].empty());
  // A disconnected account gets a conflict and not an empty list, so it cannot be mistaken for a
  // month without events.
  EXPECT_EQ(ana.get("/api/calendar/events?from=2027-01-01&to=2027-01-31").status, 409);
  EXPECT_EQ(january(bia).size(), 1u);
}

TEST_F(CalendarHttp, ASecondSyncWhileOneRunsIsRefused) {
  google.add_calendar(
      "ana", {{"id", "ana@example.com"}, {"summary", "ana@example.com"}, {"primary", true}});
  Session ana{service};
  ana.sign_in("ana@example.com");
  connect(ana, "ana");
  // Set only after connecting, so that just the sync is slowed. Each answer takes 1.5 seconds, and
  // the second request, sent after 0.5, finds the first still running.
  google.delay_ms = 1500;
  // The explicit policy starts a thread at once. Under the default one the call could be deferred
  // until get(), and the two syncs would not overlap.
  auto running = std::async(std::launch::async,
                            [&] { return ana.post("/api/plugins/google-calendar/sync", nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Reply second = ana.post("/api/plugins/google-calendar/sync", nullptr);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body["error"], "O plugin está desconectado ou já está sincronizando.");
  EXPECT_TRUE(ana.get("/api/calendar/calendars").body["plugin"]["syncing"].get<bool>());
  // Waits for the first sync, whose 200 shows that the refused one did not disturb it.
  EXPECT_EQ(running.get().status, 200);
}

// Uses no fixture, so the service starts without the provider's flags.
TEST(CalendarNotConfigured, SaysSoOnEveryCall) {
  ServiceProcess service;
  Session s{service};
  s.sign_in("none@example.com");
  json state = s.get("/api/calendar/calendars").body;
  EXPECT_FALSE(state["plugin"]["available"].get<bool>());
  EXPECT_FALSE(state["plugin"]["connected"].get<bool>());
  // The event "x" does not exist and the bodies are empty, yet each call must answer 503. The
  // check for configuration therefore comes before validation and lookup.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"POST", "/api/plugins/google-calendar/connect"},
      {"POST", "/api/plugins/google-calendar/finish"},
      {"POST", "/api/plugins/google-calendar/sync"},
      {"DELETE", "/api/plugins/google-calendar"},
      {"PUT", "/api/calendar/calendars"},
      {"GET", "/api/calendar/events?from=2027-01-01&to=2027-01-02"},
      {"GET", "/api/calendar/events/x?scope=all"},
      {"POST", "/api/calendar/events/x/briefing"},
      {"PUT", "/api/calendar/events/x/people"},
      {"PUT", "/api/calendar/events/x/meetings"}};
  for (const auto& [method, path] : calls) {
    Reply r = method == "GET"      ? s.get(path)
              : method == "DELETE" ? s.del(path)
              : method == "PUT"    ? s.put(path, json::object())
                                   : s.post(path, json::object());
    EXPECT_EQ(r.status, 503) << method << " " << path;
    EXPECT_EQ(r.body["error"], kNotConfigured) << method << " " << path;
  }
}

// With a model configured, the brief is the model's text written from the composed facts;
// when the model fails, the composed brief is the answer.
class CalendarBriefByModel : public CalendarHttp {
 protected:
  // A static function hides the base one and does not override it, so the base must be called here
  // for the client secret to be set. The flags are stored before any fixture exists, in time for
  // the service each one starts.
  static void SetUpTestSuite() {
    CalendarHttp::SetUpTestSuite();
    model = std::make_unique<ModelStandIn>(ModelStandIn::Mode::Answer, kModelBrief);
    extra_flags_ = model->service_args(1500);
  }
  static void TearDownTestSuite() {
    // The flags are shared with the base suite, so they are cleared before the model goes away.
    // Services started later would otherwise be pointed at a server that no longer runs.
    extra_flags_.clear();
    model.reset();
  }
  static constexpr const char* kModelBrief = "## Planejamento\n\nCobre o orçamento do Bruno.";
  // Static, as it has to exist before the fixtures that use its flags. It is shared by the whole
  // suite, so a mode set in one test would carry over to the next.
  static inline std::unique_ptr<ModelStandIn> model;
};

TEST_F(CalendarBriefByModel, TheModelWritesFromTheRecordsAndTheComposedBriefStandsInWhenItFails) {
  google.add_calendar("ana", {{"id", "ana@example.com"},
                              {"summary", "ana@example.com"},
                              {"primary", true},
                              {"accessRole", "owner"}});
  json planning =
      timed("e1", "Planejamento", "2027-01-05T10:00:00-03:00", "2027-01-05T11:00:00-03:00");
  planning["attendees"] = {{{"email", "ana@example.com"}, {"self", true}},
                           {{"email", "bruno@example.com"}, {"displayName", "Bruno"}}};
  google.put_event("ana", "ana@example.com", planning);
  Session ana{service};
  ana.sign_in("ana@example.com");
  connect(ana, "ana");
  sync_all(ana);
  const std::string e1 = january(ana)["Planejamento"]["id"];
  const std::string bruno = ana.create({{"type", "person"}, {"title", "Bruno Lima"}})["id"];
  ana.create({{"type", "waiting"},
              {"title", "Orçamento do Bruno"},
              {"people", {{{"id", bruno}, {"role", "responsible"}}}}});
  // Ties the attendee to the person, which is how Bruno's open item gets into the facts for the
  // brief.
  ASSERT_EQ(ana.put("/api/calendar/events/" + e1 + "/people",
                    {{"email", "bruno@example.com"}, {"person_id", bruno}})
                .status,
            200);

  Reply brief = ana.post("/api/calendar/events/" + e1 + "/briefing", {{"scope", "all"}});
  ASSERT_EQ(brief.status, 200) << brief.text;
  // The model's text is returned whole, with nothing added, while the sources below still come
  // from the records.
  EXPECT_EQ(brief.body["content"], kModelBrief);
  EXPECT_FALSE(brief.body["coverage"]["truncated"].get<bool>());
  std::set<std::string> sources;
  for (const auto& src : brief.body["sources"]) sources.insert(src["id"].get<std::string>());
  EXPECT_TRUE(sources.count(bruno)) << brief.text;
  // What the model was given: the user's records, nothing of another kind.
  auto asked = model->requests();
  // Exactly one request: syncing and linking did not call the model, and the brief called it once.
  ASSERT_EQ(asked.size(), 1u);
  // The second message of the conversation is the one that holds the facts.
  const std::string facts = asked[0]["messages"][1]["content"];
  EXPECT_NE(facts.find("Bruno Lima"), std::string::npos) << facts;
  EXPECT_NE(facts.find("Orçamento do Bruno"), std::string::npos) << facts;
  EXPECT_EQ(asked[0]["model"], "stand-in-model");

  // An error and a slow answer must end alike for the user: status 200 and the composed brief.
  for (auto mode : {ModelStandIn::Mode::Fail, ModelStandIn::Mode::Slow}) {
    model->set_mode(mode);
    Reply fallback = ana.post("/api/calendar/events/" + e1 + "/briefing", {{"scope", "people"}});
    ASSERT_EQ(fallback.status, 200) << fallback.text;
    const std::string content = fallback.body["content"];
    // The search is case-sensitive, which tells the two texts apart: the record's title has
    // "Orçamento" with a capital, while the model's sentence has "Cobre o orçamento".
    EXPECT_NE(content.find("Orçamento do Bruno"), std::string::npos) << content;
    EXPECT_EQ(content.find("Cobre o orçamento"), std::string::npos) << content;
  }
}

}  // namespace

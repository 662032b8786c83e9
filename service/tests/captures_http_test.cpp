// Captures over HTTP against the real service: capturing once, the suggestion, the
// three ways of processing, and processing as one write that either happens whole or
// not at all.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db_peek.h"
#include "service_process.h"

using namespace orvane::test;

namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own service, session
// and database reader. The tests lean on that: they compare exact row counts, such as 0 or 2
// captures, which would drift if rows from another test were visible.
class CapturesTest : public ::testing::Test {
 protected:
  // The language given here matters to the expectations: error messages are compared in
  // Portuguese, and the suggestion test signs in a second account with "en" to get the other date
  // order.
  void SetUp() override { session.sign_in("captures@example.com", "pt-BR"); }

  // Returns the whole reply, with "item" and "duplicate" side by side, so callers pick the part
  // they need. The status check is an EXPECT because GoogleTest's ASSERT macros only work in
  // functions returning void; after a failure the body is still returned.
  json capture(const std::string& text) {
    Reply r = session.post("/api/captures", {{"text", text}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body;
  }
  // Expects the item itself, not the reply that wraps it, since the id is read from its top level.
  // The reply comes back unchecked because many callers are testing a refusal.
  Reply process(const json& capture_item, const json& body) {
    return session.post("/api/captures/" + capture_item["id"].get<std::string>() + "/process",
                        body);
  }
  // The condition is pasted into the SQL as written, so it must be a valid expression: "1" is true
  // for each row and counts the whole table. The count spans all accounts, not just the signed-in
  // one.
  long long count(const std::string& where) {
    return peek.scalar("SELECT count(*) FROM items WHERE " + where);
  }
  // Reads the item afresh and keeps the relations of one kind, whichever end the item is on: a new
  // item finds its link to the capture, and the capture finds the same link from its side. The
  // result is an empty array when nothing matches.
  json relations_to(const json& item, const std::string& kind) {
    json out = json::array();
    // Held in a named object for the whole loop, so the range cannot refer into a temporary that
    // has already ended.
    const json read = session.read(item["id"]);
    for (const auto& r : read["relations"])
      if (r["kind"] == kind) out.push_back(r);
    return out;
  }

  // Keep this first: members are built in declaration order and destroyed in reverse, and both the
  // session and the reader are constructed from the service.
  ServiceProcess service;
  Session session{service};
  DbPeek peek{service.data_dir()};
};

TEST_F(CapturesTest, SameTextWhileOpenIsOneCapture) {
  json first = capture("  Ligar para a Ana amanhã  ");
  EXPECT_EQ(first["duplicate"], false);
  const json item = first["item"];
  EXPECT_EQ(item["type"], "capture");
  EXPECT_EQ(item["status"], "inbox");
  EXPECT_EQ(item["content"], "Ligar para a Ana amanhã");
  EXPECT_EQ(item["title"], "Ligar para a Ana amanhã");

  // Trimming, case, accents and spacing aside, it is the same capture.
  for (const char* same :
       {"ligar PARA a ána   amanhã", "LIGAR para a Ana amanha\n", "Ligar\u00A0para a Ana amanhã"}) {
    // The variants cover different rules: the first adds an accent and extra spaces, the second
    // drops an accent and ends in a newline, the third uses a no-break space. Each must give back
    // the id of the capture already open.
    json again = capture(same);
    EXPECT_EQ(again["duplicate"], true) << same;
    EXPECT_EQ(again["item"]["id"], item["id"]) << same;
  }
  // Shares its opening words with the first capture but goes on differently, so the whole text has
  // to match, not a prefix.
  EXPECT_FALSE(capture("Ligar para a Ana depois de amanhã")["duplicate"]);
  // The first capture and the longer one; the three repeats added no rows.
  EXPECT_EQ(count("type = 'capture'"), 2);

  // A capture whose text was edited since is no longer those words.
  json edited = capture("Comprar pilhas")["item"];
  // Revision 1 is what a newly created item carries. This must succeed before going on, because
  // without the edit the next capture would rightly be a duplicate.
  ASSERT_EQ(session
                .patch("/api/items/" + edited["id"].get<std::string>(),
                       {{"content", "Comprar pilhas AA"}, {"revision", 1}})
                .status,
            200);
  // Duplicates are judged against the current content, now "Comprar pilhas AA", not against the
  // words first sent.
  EXPECT_EQ(capture("Comprar pilhas")["duplicate"], false);

  // Once processed it is no longer open: the same words make a new capture.
  ASSERT_EQ(process(item, {{"resolution", "discard"}}).status, 200);
  json later = capture("Ligar para a Ana amanhã");
  EXPECT_EQ(later["duplicate"], false);
  EXPECT_NE(later["item"]["id"], item["id"]);

  // Another account's Inbox is its own.
  Session other(service);
  other.sign_in("other@example.com");
  // The first account has this exact text open at this moment, from the capture just above, so a
  // false here can only come from keeping the accounts apart.
  Reply theirs = other.post("/api/captures", {{"text", "Ligar para a Ana amanhã"}});
  ASSERT_EQ(theirs.status, 200);
  EXPECT_EQ(theirs.body["duplicate"], false);

  // A long text keeps all of it as content, under a one-line title.
  std::string long_text = "Primeira linha do texto\nsegunda linha";
  // Adds 100 times 8 characters to the 37 already there, 837 in all. The title must stop at the
  // first line break while the content keeps the full length.
  for (int i = 0; i < 100; ++i) long_text += " palavra";
  json long_capture = capture(long_text)["item"];
  EXPECT_EQ(long_capture["title"], "Primeira linha do texto");
  EXPECT_EQ(long_capture["content"], long_text);
}

TEST_F(CapturesTest, BadTextIsRefusedAndNothingIsWritten) {
  // Two-byte letters tell a limit in characters from one in bytes: a 10 000 byte limit would
  // refuse this text at half its length, yet it is accepted below.
  const std::string at_limit = [] {
    std::string s;
    for (int i = 0; i < 10000; ++i) s += "á";  // 10 000 characters, 20 000 bytes
    return s;
  }();
  // Each row is a body to send and the exact refusal expected, with a label for the failure
  // message. When adding rows, remember that \x takes in all the hex digits after it, so the
  // character following such an escape must not be one.
  struct Case {
    std::string what;
    json body;
    int status;
    std::string error;
  } cases[] = {
      {"no text", json::object(), 400, "A captura precisa de uma frase."},
      {"not a string", {{"text", 42}}, 400, "A captura precisa de uma frase."},
      {"only spaces", {{"text", " \t\n "}}, 400, "A captura precisa de uma frase."},
      {"over 10 000 characters", {{"text", at_limit + "a"}}, 413, "Requisição muito grande."},
      {"a control character", {{"text", "Ligar\x01 para Ana"}}, 400, "Corpo JSON inválido."},
      {"escape", {{"text", "Ligar\x1b[31m"}}, 400, "Corpo JSON inválido."},
      {"DEL", {{"text", "Ligar\x7f"}}, 400, "Corpo JSON inválido."},
      {"a C1 control", {{"text", "Ligar \u0085 para Ana"}}, 400, "Corpo JSON inválido."},
  };
  for (const auto& c : cases) {
    Reply r = session.post("/api/captures", c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body["error"], c.error) << c.what;
  }
  // A refusal status alone would not show that the row was left unwritten, so the table is checked
  // directly.
  EXPECT_EQ(count("type = 'capture'"), 0);

  // At the limit, and with line breaks and tabs, it is taken.
  EXPECT_EQ(session.post("/api/captures", {{"text", at_limit}}).status, 200);
  // Tab, line feed and carriage return are control characters too, but they are ordinary in a
  // pasted list and must pass where the ones above are refused.
  EXPECT_EQ(session.post("/api/captures", {{"text", "Lista:\n\t- pão\r\n\t- leite"}}).status, 200);
  EXPECT_EQ(count("type = 'capture'"), 2);
}

TEST_F(CapturesTest, SuggestionReadsTheCaptureAndNamesThePerson) {
  // The person's title is the full name while the capture only says "Ana", so the match has to
  // work on part of the name.
  json ana = session.create({{"type", "person"}, {"title", "Ana Souza"}});
  // Holds all that a suggestion can draw out: the kind, the person and a day-first date. The
  // expected title loses "até 20/12/2030" because that part became the due date 2030-12-20.
  json item = capture("Aguardando a Ana enviar o contrato até 20/12/2030")["item"];
  Reply s = session.get("/api/captures/" + item["id"].get<std::string>() + "/suggest");
  ASSERT_EQ(s.status, 200) << s.text;
  EXPECT_EQ(s.body["type"], "waiting");
  EXPECT_EQ(s.body["title"], "Aguardando a Ana enviar o contrato");
  EXPECT_EQ(s.body["due_date"], "2030-12-20");
  EXPECT_EQ(s.body["person_id"], ana["id"]);

  json plain = capture("Comprar pão")["item"];
  Reply p = session.get("/api/captures/" + plain["id"].get<std::string>() + "/suggest");
  // Compares the whole body, so absent values must be sent as null rather than left out, and any
  // field added to the suggestion will need adding here.
  EXPECT_EQ(p.body, json({{"type", "action"},
                          {"title", "Comprar pão"},
                          {"due_date", nullptr},
                          {"person_id", nullptr}}));

  // An English account reads "12/20" month first; another account's people are not named.
  Session english(service);
  english.sign_in("english@example.com", "en");
  // "Ana" exists as a person only in the first account, so the null person expected below shows
  // that the lookup stays within the account.
  Reply mine = english.post("/api/captures", {{"text", "Ask Ana about the invoice by 12/20/2030"}});
  Reply es =
      english.get("/api/captures/" + mine.body["item"]["id"].get<std::string>() + "/suggest");
  EXPECT_EQ(es.body["type"], "agenda");
  EXPECT_EQ(es.body["due_date"], "2030-12-20");
  EXPECT_EQ(es.body["person_id"], nullptr);

  // Unknown, not a capture, another account's, already processed.
  EXPECT_EQ(session.get("/api/captures/nope/suggest").body["error"], "Captura não encontrada.");
  // This id exists but belongs to a person, and the next one is a real capture seen from the wrong
  // account. Both answer 404, as an unknown id would.
  EXPECT_EQ(session.get("/api/captures/" + ana["id"].get<std::string>() + "/suggest").status, 404);
  EXPECT_EQ(english.get("/api/captures/" + item["id"].get<std::string>() + "/suggest").status, 404);
  // Done last because it closes the capture: from here its own account gets 409 instead of a
  // suggestion.
  ASSERT_EQ(process(item, {{"resolution", "done"}}).status, 200);
  Reply closed = session.get("/api/captures/" + item["id"].get<std::string>() + "/suggest");
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(closed.body["error"], "Esta captura já foi processada.");
}

TEST_F(CapturesTest, ResolvedAndDiscardedCloseTheCaptureOnly) {
  json done = capture("Pagar a conta de luz")["item"];
  Reply r = process(done, {{"resolution", "done"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["created"], json::array());
  EXPECT_EQ(r.body["warnings"], json::array());
  EXPECT_EQ(r.body["capture"]["status"], "processed");
  // The status change is expected at index 0, so the check depends on the order in which events
  // are returned.
  json events = session.read(done["id"])["events"];
  EXPECT_EQ(events[0]["kind"], "status");
  EXPECT_EQ(events[0]["note"], "Resolvida diretamente pelo usuário.");

  json dropped = capture("Ideia que não serve")["item"];
  ASSERT_EQ(process(dropped, {{"resolution", "discard"}}).status, 200);
  EXPECT_EQ(session.read(dropped["id"])["status"], "discarded");
  EXPECT_EQ(count("type <> 'capture'"), 0);

  // The second time is refused and changes nothing.
  const json before = session.read(done["id"]);
  for (const char* resolution : {"done", "discard", "items"}) {
    // The items sent along would be acceptable for an open capture, so the 409 comes from the
    // closed state and not from a bad body.
    Reply again = process(
        done, {{"resolution", resolution}, {"items", {{{"type", "action"}, {"title", "X"}}}}});
    EXPECT_EQ(again.status, 409) << resolution;
    EXPECT_EQ(again.body["error"], "Esta captura já foi processada.");
  }
  // Comparing the full read also catches a stray event or a changed revision, which a check on the
  // status alone would miss.
  EXPECT_EQ(session.read(done["id"]), before);
  EXPECT_EQ(count("type <> 'capture'"), 0);
}

TEST_F(CapturesTest, ProcessedIntoAnItemWithItsPeopleAndItsOrigin) {
  json ana = session.create({{"type", "person"}, {"title", "Ana Souza"}});
  json bia = session.create({{"type", "person"}, {"title", "Bia"}});
  json project = session.create({{"type", "project"}, {"title", "Contratos"}});
  Session other(service);
  other.sign_in("someone-else@example.com");
  // A real person, but in another account. Below it must be treated just like an id that does not
  // exist.
  json stranger = other.create({{"type", "person"}, {"title", "Ana de outra conta"}});

  json item = capture("Ana ficou de mandar o contrato")["item"];
  Reply r = process(item, {{"resolution", "items"},
                           {"items",
                            {{{"type", "waiting"},
                              {"title", "  Contrato da Ana  "},
                              {"tags", {"#Contratos"}},
                              {"due_date", "2030-01-31"},
                              {"follow_up_date", "2030-01-20"},
                              {"project_id", project["id"]},
                              {"people",
                               {{{"id", ana["id"]}, {"role", "responsible"}},
                                {{"id", bia["id"]}, {"role", "involved"}},
                                {{"id", stranger["id"]}, {"role", "involved"}},
                                {{"id", "no-such-person"}, {"role", "involved"}},
                                {{"id", bia["id"]}, {"role", "boss"}}}}}}}});
  // Unusable people do not fail the request; they are left out and reported as warnings.
  ASSERT_EQ(r.status, 200) << r.text;
  // What was dropped is said, one warning each; the rest is there.
  EXPECT_EQ(r.body["warnings"],
            json({"Pessoa " + stranger["id"].get<std::string>() + " não encontrada.",
                  "Pessoa no-such-person não encontrada.", "Papel de pessoa inválido."}));
  ASSERT_EQ(r.body["created"].size(), 1u);
  const json created = session.read(r.body["created"][0]["id"]);
  EXPECT_EQ(created["type"], "waiting");
  EXPECT_EQ(created["status"], "waiting");
  EXPECT_EQ(created["title"], "Contrato da Ana");
  // The draft gave no content, so the new item takes the capture's text.
  EXPECT_EQ(created["content"], "Ana ficou de mandar o contrato");
  EXPECT_EQ(created["tags"], json({"contratos"}));
  EXPECT_EQ(created["due_date"], "2030-01-31");
  EXPECT_EQ(created["follow_up_date"], "2030-01-20");
  EXPECT_EQ(created["project_id"], project["id"]);
  // Tags, people and the origin link are part of creating the item and do not count as later
  // edits.
  EXPECT_EQ(created["revision"], 1);
  // Five entries were sent and two survive. The entry giving Bia an invalid role is dropped by
  // itself and leaves her valid "involved" link in place.
  ASSERT_EQ(created["people"].size(), 2u);
  // A set, so the test does not depend on the order in which people are returned.
  std::set<std::pair<std::string, std::string>> people;
  for (const auto& p : created["people"])
    people.emplace(p["person_id"].get<std::string>(), p["role"].get<std::string>());
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(people, (std::set<std::pair<std::string, std::string>>{
                        {ana["id"].get<std::string>(), "responsible"},
                        {bia["id"].get<std::string>(), "involved"}}));
  // The link runs from the new item to the capture.
  const json origin = relations_to(created, "originated_from");
  ASSERT_EQ(origin.size(), 1u);
  EXPECT_EQ(origin[0]["from_id"], created["id"]);
  EXPECT_EQ(origin[0]["to_id"], item["id"]);

  const json closed = session.read(item["id"]);
  EXPECT_EQ(closed["status"], "processed");
  EXPECT_EQ(closed["events"][0]["note"], "Captura processada em: Contrato da Ana.");
  // The capture page lists what came out of it.
  EXPECT_EQ(relations_to(closed, "originated_from")[0]["from_id"], created["id"]);

  // A person of another account was never linked anywhere.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM item_people WHERE person_id = '" +
                        stranger["id"].get<std::string>() + "'"),
            0);
}

TEST_F(CapturesTest, WarningsSayWhatTheNewItemsStillLack) {
  // Pairs the drafts with the exact warnings expected, in order. The two project rows belong
  // together: "Mudança" alone is warned about, but not when an action comes in the same request.
  struct Case {
    json drafts;
    json warnings;
  } cases[] = {
      {{{{"type", "waiting"}, {"title", "Resposta do banco"}}},
       {"Espera \"Resposta do banco\": sem responsável identificado; complete o registro.",
        "Espera \"Resposta do banco\": sem follow-up definido; defina quando cobrar."}},
      {{{{"type", "agenda"}, {"title", "Férias"}}}, {"Pauta \"Férias\": sem pessoa vinculada."}},
      {{{{"type", "project"}, {"title", "Mudança"}}},
       {"Projeto \"Mudança\" sem Next no mesmo processamento."}},
      {{{{"type", "project"}, {"title", "Mudança"}}, {{"type", "action"}, {"title", "Caixas"}}},
       json::array()},
      {{{{"type", "action"}, {"title", "X"}, {"project_id", "no-such-project"}}},
       {"Referência project_id=no-such-project não encontrada."}},
  };
  int n = 0;
  for (const auto& c : cases) {
    json item = capture("Captura " + std::to_string(n++))["item"];
    Reply r = process(item, {{"resolution", "items"}, {"items", c.drafts}});
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["warnings"], c.warnings) << c.drafts.dump();
    // A warning does not hold back its item: even the draft naming an unknown project is created.
    EXPECT_EQ(r.body["created"].size(), c.drafts.size());
  }
  // An empty title takes the capture's.
  json untitled = capture("Título da captura")["item"];
  Reply r = process(untitled,
                    {{"resolution", "items"}, {"items", {{{"type", "note"}, {"title", "  "}}}}});
  EXPECT_EQ(r.body["created"][0]["title"], "Título da captura");
}

TEST_F(CapturesTest, AFailureInTheMiddleLeavesTheCaptureOpenAndNothingCreated) {
  json ana = session.create({{"type", "person"}, {"title", "Ana"}});
  json item = capture("Organizar a mudança")["item"];
  const json before = session.read(item["id"]);
  // Taken after the person and the capture exist, so any difference later comes from the
  // processing itself.
  const long long items_before = count("1"),
                  links_before = peek.scalar("SELECT count(*) FROM item_people");
  const long long relations_before = peek.scalar("SELECT count(*) FROM relations");
  const long long events_before = peek.scalar("SELECT count(*) FROM events");

  // The first item is written (with its person and its link to the capture) before the
  // second is found to have a day that does not exist: all of it goes.
  Reply r =
      process(item, {{"resolution", "items"},
                     {"items",
                      {{{"type", "action"},
                        {"title", "Primeiro passo"},
                        {"people", {{{"id", ana["id"]}, {"role", "responsible"}}}}},
                       {{"type", "waiting"}, {"title", "Segundo"}, {"due_date", "2030-02-30"}}}}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "Data inválida em due_date: \"2030-02-30\" (use AAAA-MM-DD).");
  // The complete read must be equal, so the capture is still in the Inbox with the same revision
  // and events.
  EXPECT_EQ(session.read(item["id"]), before);
  EXPECT_EQ(count("1"), items_before);
  EXPECT_EQ(count("title = 'Primeiro passo'"), 0);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM item_people"), links_before);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM relations"), relations_before);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM events"), events_before);

  // Other refusals, each before or in the middle of the write, change nothing either.
  json eleven = json::array();
  // Each draft is valid by itself, which leaves their number as the only thing to refuse.
  for (int i = 0; i < 11; ++i) eleven.push_back({{"type", "action"}, {"title", "A"}});
  // Some rows put a valid draft ahead of the bad one, so the refusal comes from the second item
  // and the first must not remain.
  struct Case {
    json body;
    std::string error;
  } cases[] = {
      {{{"resolution", "later"}}, "Destino inválido para processamento: later."},
      {json::object(), "Informe o destino."},
      {{{"resolution", "items"}}, "Informe ao menos um destino para a captura."},
      {{{"resolution", "items"}, {"items", json::array()}},
       "Informe ao menos um destino para a captura."},
      {{{"resolution", "items"}, {"items", eleven}}, "Muitos destinos em uma única captura."},
      {{{"resolution", "items"}, {"items", {{{"type", "capture"}, {"title", "A"}}}}},
       "Uma captura precisa de um destino diferente da Inbox."},
      {{{"resolution", "items"},
        {"items", {{{"type", "action"}, {"title", "A"}}, {{"type", "person"}, {"title", "B"}}}}},
       "Destino inválido para processamento: person."},
      {{{"resolution", "items"}, {"items", {{{"title", "sem tipo"}}}}},
       "Destino precisa de tipo válido e título."},
      {{{"resolution", "items"},
        {"items", {{{"type", "action"}, {"title", "A"}}, {{"type", "action"}, {"tags", "x"}}}}},
       "Tags devem ser uma lista de nomes."},
  };
  // All rows use the same capture, which makes the loop a check in itself: had one refusal closed
  // it, the next would answer 409 instead of 400.
  for (const auto& c : cases) {
    Reply refused = process(item, c.body);
    EXPECT_EQ(refused.status, 400) << c.body.dump();
    EXPECT_EQ(refused.body["error"], c.error) << c.body.dump();
  }
  EXPECT_EQ(session.read(item["id"]), before);
  EXPECT_EQ(count("1"), items_before);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM events"), events_before);

  // And the capture is still there to be processed.
  Reply ok = process(item, {{"resolution", "items"},
                            {"items",
                             {{{"type", "project"}, {"title", "Mudança"}},
                              {{"type", "action"}, {"title", "Primeiro passo"}}}}});
  // Reuses the title "Primeiro passo" from the failed attempt, and processing the capture now
  // works as if that attempt had not happened.
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["created"].size(), 2u);
  EXPECT_EQ(session.read(item["id"])["status"], "processed");
}

}  // namespace

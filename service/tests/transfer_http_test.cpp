// Export and import over HTTP: the JSON document round-trips into a fresh account, an
// import can be repeated safely under its Idempotency-Key, and bad documents change
// nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "db_peek.h"
#include "service_process.h"
#include "transport_client.h"

using namespace orvane::test;

namespace {

// Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros return without a value and so
// cannot stand in a function that returns one. After a failed check the caller still gets the body
// and goes on.
json export_json(Session& s) {
  Reply r = s.get("/api/export?format=json");
  EXPECT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.header("Transfer-Encoding"), "chunked");  // streamed, not built whole
  EXPECT_NE(r.header("Content-Type").find("application/json"), std::string::npos);
  return r.body;
}

// Asserts nothing and hands back the raw reply, so the same helper serves imports that must
// succeed and those that must be refused. An empty key leaves the Idempotency-Key header out
// altogether.
Reply import(Session& s, const json& doc, const std::string& key, bool update = false) {
  // The update option travels in the query string, not in the document. Two calls can therefore
  // send the same body under the same key and still be different requests, which
  // RepeatedImportsNeverDuplicate relies on.
  return s.post(std::string("/api/import") + (update ? "?update_existing=1" : ""), doc,
                key.empty() ? httplib::Headers{} : httplib::Headers{{"Idempotency-Key", key}});
}

// The ids of `from` → the ids of `to` (items, their notes, relations), by position: an
// import keeps the file's order.
std::map<std::string, std::string> id_map(const json& from, const json& to) {
  std::map<std::string, std::string> m;
  // Stops at the shorter list, since this runs before expect_same_document has compared the sizes.
  // A missing item is then reported by the size check there instead of being read past the end
  // here.
  for (std::size_t i = 0; i < from["items"].size() && i < to["items"].size(); ++i) {
    const json &x = from["items"][i], &y = to["items"][i];
    m[x["id"]] = y["id"];
    for (std::size_t n = 0; n < x["notes"].size() && n < y["notes"].size(); ++n)
      m[x["notes"][n]["id"]] = y["notes"][n]["id"];
  }
  // Relation ids go into the same map although the relation loop of expect_same_document does not
  // compare them: a history value that holds one is translated like an item id.
  for (std::size_t r = 0; r < from["relations"].size() && r < to["relations"].size(); ++r)
    m[from["relations"][r]["id"]] = to["relations"][r]["id"];
  return m;
}

// Turns a JSON value into comparable text. A string found in the map becomes the new id, other
// strings pass unchanged, and anything else is dumped: null gives "null", 3 gives "3". Ordinary
// text can go through it without harm as long as it does not equal a mapped id.
std::string mapped(const json& v, const std::map<std::string, std::string>& ids) {
  if (!v.is_string()) return v.dump();
  const auto it = ids.find(v.get<std::string>());
  return it == ids.end() ? v.get<std::string>() : it->second;
}

// Compares two exports field by field, reading ids of the first through `ids`.
void expect_same_document(const json& a, const json& b) {
  // Pairs ids by position, so both exports must list items, notes and relations in the same order.
  // When both come from one unchanged account, each id maps to itself.
  const auto ids = id_map(a, b);
  ASSERT_EQ(a["items"].size(), b["items"].size());
  for (std::size_t i = 0; i < a["items"].size(); ++i) {
    const json& x = a["items"][i];
    const json& y = b["items"][i];
    SCOPED_TRACE(x["title"].dump());
    // Equal key counts, together with the contains check on each key of x, prove that both items
    // have exactly the same keys. Either check alone would miss an extra or a renamed field.
    ASSERT_EQ(x.size(), y.size());
    for (const auto& [key, value] : x.items()) {
      ASSERT_TRUE(y.contains(key)) << key;
      // These three belong to the copy and not to its content: the id is new in the other account,
      // and revision and update time follow that account's own writes.
      if (key == "id" || key == "revision" || key == "updated_at") continue;
      if (key == "project_id" || key == "goal_id" || key == "origin_id") {
        // A reference may be null. mapped turns that into the text "null", so the right side has
        // to do the same before the two can be compared.
        EXPECT_EQ(mapped(value, ids), y[key].is_null() ? "null" : y[key].get<std::string>()) << key;
      } else if (key == "people") {
        ASSERT_EQ(value.size(), y[key].size());
        // People are compared by position as well, with the id translated and the role taken as it
        // stands.
        for (std::size_t p = 0; p < value.size(); ++p) {
          EXPECT_EQ(mapped(value[p]["id"], ids), y[key][p]["id"]);
          EXPECT_EQ(value[p]["role"], y[key][p]["role"]);
        }
      } else if (key == "notes" || key == "history") {
        ASSERT_EQ(value.size(), y[key].size()) << key;
        for (std::size_t n = 0; n < value.size(); ++n)
          for (const auto& [field, v] : value[n].items()) {
            // A note's or history entry's own id is skipped, because it is made anew on import
            // just like the item's.
            if (field == "id") continue;
            // Both sides are reduced to text by the same rule, strings as they are and the rest
            // dumped, so numbers and nulls in history compare too.
            const json& w = y[key][n][field];
            // History values that name records name the imported ones.
            EXPECT_EQ(mapped(v, ids), w.is_string() ? w.get<std::string>() : w.dump())
                << key << "." << field;
          }
      } else {
        // Fields without ids must match exactly, among them titles, tags and dates. A field newly
        // added to the export lands here and is checked without further work, unless it holds ids,
        // which would need a branch above.
        EXPECT_EQ(value, y[key]) << key;
      }
    }
  }
  // Relations must come back in the same order. Their ends are translated and their kind compared;
  // their own ids are left out.
  ASSERT_EQ(a["relations"].size(), b["relations"].size());
  for (std::size_t r = 0; r < a["relations"].size(); ++r) {
    EXPECT_EQ(mapped(a["relations"][r]["from_id"], ids), b["relations"][r]["from_id"]);
    EXPECT_EQ(mapped(a["relations"][r]["to_id"], ids), b["relations"][r]["to_id"]);
    EXPECT_EQ(a["relations"][r]["kind"], b["relations"][r]["kind"]);
  }
  EXPECT_EQ(a["tags"], b["tags"]);
}

// A small account with every kind of record an export carries.
void fill(Session& s) {
  // Order and number of the records matter to the tests. Ana comes first and is read as items[0],
  // the action "Escrever textos" is items[3], and eight items are made in all. A record added
  // before these shifts the indexes.
  const std::string ana = s.create({{"type", "person"}, {"title", "Ana"}})["id"];
  const std::string goal = s.create(
      {{"type", "goal"}, {"title", "Saúde"}, {"definition_of_done", "Correr 10 km"}})["id"];
  const std::string project = s.create({{"type", "project"},
                                        {"title", "Site novo"},
                                        {"outcome", "Site no ar"},
                                        {"goal_id", goal}})["id"];
  const std::string first = s.create({{"type", "action"},
                                      {"title", "Escrever textos"},
                                      {"project_id", project},
                                      {"tags", {"casa", "site"}},
                                      {"due_date", "2030-03-01"},
                                      {"people", {{{"id", ana}, {"role", "requester"}}}}})["id"];
  const std::string second =
      s.create({{"type", "action"}, {"title", "Publicar"}, {"project_id", project}})["id"];
  // The one relation in the account. A failed ASSERT leaves fill but not the calling test, which
  // then goes on with a partly filled account.
  ASSERT_EQ(
      s.post("/api/items/" + second + "/relations", {{"to_id", first}, {"kind", "depends_on"}})
          .status,
      200);
  // Heading, blank line and list check that line breaks and Markdown in a note survive the JSON
  // round trip.
  ASSERT_EQ(s.post("/api/items/" + first + "/notes", {{"content", "## Rascunho\n\n- item"}}).status,
            200);
  // Ana is responsible here but merely the requester of "Escrever textos". Her page must list this
  // one item under waiting_from, which is why the tests expect a count of 1.
  s.create({{"type", "waiting"},
            {"title", "Orçamento"},
            {"people", {{{"id", ana}, {"role", "responsible"}}}}});
  const std::string done = s.create({{"type", "action"}, {"title", "Pagar conta"}})["id"];
  // Completing an action gives the account a finished record, which the Markdown export must show
  // with "- [x] ".
  ASSERT_EQ(s.post("/api/items/" + done + "/complete", {{"note", ""}}).status, 200);
  s.create({{"type", "capture"}, {"title", "ideia solta"}});
}

TEST(TransferHttp, JsonExportImportedIntoAFreshAccountExportsTheSame) {
  // Both accounts live in one running service, so the second import cannot simply reuse the ids of
  // the first account.
  ServiceProcess service;
  Session a{service};
  a.sign_in("origem@example.com");
  fill(a);
  const json first = export_json(a);
  EXPECT_EQ(first["format"], "orvane-export");
  EXPECT_EQ(first["version"], 1);
  // The source has to be there for the export to be importable: a document without one is answered
  // with 400.
  ASSERT_TRUE(first["source"].is_string());
  ASSERT_EQ(first["items"].size(), 8u);
  ASSERT_EQ(first["relations"].size(), 1u);

  Session b{service};
  b.sign_in("destino@example.com");
  Reply r = import(b, first, "key-round-trip");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["imported"], first["items"].size());
  EXPECT_EQ(r.body["relations_imported"], 1);
  EXPECT_EQ(r.body["warnings"], json::array());
  const json second = export_json(b);
  // Ana is the first item in both exports. Different ids show that b got its own copy and that the
  // comparison below really translates ids.
  EXPECT_NE(second["items"][0]["id"], first["items"][0]["id"]);
  expect_same_document(first, second);

  // The imported records work as records of b: the waiting item is on Ana's page.
  const std::string ana_b = second["items"][0]["id"];
  Reply page = b.get("/api/people/" + ana_b);
  ASSERT_EQ(page.status, 200) << page.text;
  // One, not two: the waiting item counts, the action that names Ana as requester does not.
  EXPECT_EQ(page.body["waiting_from"].size(), 1u);
}

TEST(TransferHttp, RepeatedImportsNeverDuplicate) {
  ServiceProcess service;
  Session a{service};
  a.sign_in("origem@example.com");
  fill(a);
  const json doc = export_json(a);
  Session b{service};
  b.sign_in("destino@example.com");

  Reply once = import(b, doc, "key-1");
  ASSERT_EQ(once.status, 200) << once.text;
  // Same key, same body: the stored answer, nothing done twice.
  Reply again = import(b, doc, "key-1");
  ASSERT_EQ(again.status, 200) << again.text;
  // The first answer reported the items as imported. Running the import again would report them as
  // unchanged, as key-2 does below, so an equal body shows that the stored answer was replayed.
  EXPECT_EQ(again.body, once.body);
  EXPECT_EQ(export_json(b)["items"].size(), doc["items"].size());

  // A new key, the same file: every record is matched from the same source.
  Reply fresh = import(b, doc, "key-2");
  ASSERT_EQ(fresh.status, 200) << fresh.text;
  EXPECT_EQ(fresh.body["imported"], 0);
  EXPECT_EQ(fresh.body["unchanged"], doc["items"].size());
  EXPECT_EQ(fresh.body["relations_imported"], 0);
  // Also serves as the reference state for the refused requests further down.
  const json after = export_json(b);
  EXPECT_EQ(after["items"].size(), doc["items"].size());
  EXPECT_EQ(after["relations"].size(), doc["relations"].size());
  // Notes and history came once.
  for (const auto& item : after["items"]) EXPECT_LE(item["notes"].size(), 1u);

  // The key with another body is refused and changes nothing.
  json other = doc;
  other["items"][1]["title"] = "Outro título";
  Reply reused = import(b, other, "key-1");
  EXPECT_EQ(reused.status, 409);
  EXPECT_EQ(reused.body["error"], "Chave de idempotência reutilizada com outro pedido.");
  // So is the same body with the other option under that key.
  EXPECT_EQ(import(b, doc, "key-1", true).status, 409);
  // The reference was taken before both refused requests, so this covers the changed title as well
  // as the update option.
  expect_same_document(after, export_json(b));
}

TEST(TransferHttp, AKeyStillRunningAnswersSoUntilItIsAbandoned) {
  ServiceProcess service;
  Session b{service};
  b.sign_in("destino@example.com");
  const json doc = {{"source", "s"},
                    {"items", {{{"id", "a"}, {"type", "action"}, {"title", "T"}}}}};
  // Runs a real import first so that the row for this key exists and can be altered.
  ASSERT_EQ(import(b, doc, "busy").status, 200);
  // Reads and writes the service's database from outside while it is running, to reach states that
  // are hard to time through HTTP.
  DbPeek db(service.data_dir());
  // As if the request under this key were still being worked on.
  db.exec("UPDATE idempotency_keys SET state = 'running', answer = NULL WHERE key = 'busy'");
  Reply running = import(b, doc, "busy");
  EXPECT_EQ(running.status, 409);
  EXPECT_EQ(running.body["error"],
            "Pedido ainda em andamento. Reenvie a mesma chave para recuperar a resposta.");
  // A claim left by a process that died long ago does not block the key for ever.
  db.exec("UPDATE idempotency_keys SET created_ms = created_ms - 11 * 60 * 1000");
  Reply again = import(b, doc, "busy");
  ASSERT_EQ(again.status, 200) << again.text;
  // The abandoned claim is taken over and the import really runs again. It finds item "a" of
  // source "s" from the first run, hence unchanged 1 and not imported 1.
  EXPECT_EQ(again.body["unchanged"], 1);
  EXPECT_EQ(db.scalar("SELECT count(*) FROM items WHERE type = 'action'"), 1);
}

// A stored answer is kept for a week, then cleared; the repeat then runs again and finds
// what it made. Answers of other accounts stay.
TEST(TransferHttp, OldAnswersAreClearedAndTheirRepeatChangesNothing) {
  ServiceProcess service;
  Session a{service}, b{service};
  a.sign_in("outra@example.com");
  b.sign_in("destino@example.com");
  const json doc = {{"source", "s"},
                    {"items", {{{"id", "a"}, {"type", "action"}, {"title", "T"}}}}};
  ASSERT_EQ(import(a, doc, "k").status, 200);
  ASSERT_EQ(import(b, doc, "k").status, 200);
  DbPeek db(service.data_dir());
  // Moves the stored answers of both accounts back by eight days, one more than they are kept.
  db.exec("UPDATE idempotency_keys SET created_ms = created_ms - 8 * 24 * 3600 * 1000");
  // An import by b under another key is what clears b's old answers. Account a's row is just as
  // old but stays, which leaves one row for "k".
  ASSERT_EQ(import(b, doc, "other").status, 200);
  EXPECT_EQ(db.scalar("SELECT count(*) FROM idempotency_keys WHERE key = 'k'"), 1);  // a's
  Reply repeat = import(b, doc, "k");
  ASSERT_EQ(repeat.status, 200) << repeat.text;
  // A replayed answer would still say imported 1. Zero shows that the stored answer was gone and
  // the import ran afresh.
  EXPECT_EQ(repeat.body["imported"], 0);
  EXPECT_EQ(repeat.body["unchanged"], 1);
  // The count spans the whole database: one action for each of the two accounts.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM items WHERE type = 'action'"), 2);
}

// An imported open capture is the one the same words find later, not a second one.
TEST(TransferHttp, CapturingAnImportedCaptureAgainFindsIt) {
  ServiceProcess service;
  Session b{service};
  b.sign_in("destino@example.com");
  const json doc = {{"source", "s"},
                    {"items",
                     {{{"id", "c1"},
                       {"type", "capture"},
                       {"status", "inbox"},
                       {"title", "Comprar pão"},
                       {"content", "Comprar pão na padaria"}}}}};
  Reply imported = import(b, doc, "caps");
  ASSERT_EQ(imported.status, 200) << imported.text;
  // The text matches the imported content, not the shorter title, and differs from it in the
  // capital letter. The match must therefore look at the content and ignore case.
  Reply again = b.post("/api/captures", {{"text", "comprar pão na padaria"}});
  // Integer division accepts any 2xx status, so the test does not depend on which success code a
  // duplicate gets.
  ASSERT_EQ(again.status / 100, 2) << again.text;
  EXPECT_EQ(again.body["duplicate"], true) << again.text;
  DbPeek db(service.data_dir());
  EXPECT_EQ(db.scalar("SELECT count(*) FROM items WHERE type = 'capture'"), 1);
}

TEST(TransferHttp, UpdateExistingChangesOnlyWhatDiffers) {
  ServiceProcess service;
  Session a{service};
  a.sign_in("origem@example.com");
  fill(a);
  json doc = export_json(a);
  Session b{service};
  b.sign_in("destino@example.com");
  ASSERT_EQ(import(b, doc, "k1").status, 200);
  // Counted from fill: Ana 0, goal 1, project 2, then this action. The assertion on the title
  // below stops the test if that order ever changes.
  const std::size_t changed = 3;  // the first action
  ASSERT_EQ(doc["items"][changed]["title"], "Escrever textos");
  doc["items"][changed]["title"] = "Escrever os textos";

  // Without the option, a record that differs from the file is left as it is in the account.
  Reply kept = import(b, doc, "k2");
  ASSERT_EQ(kept.status, 200) << kept.text;
  EXPECT_EQ(kept.body["updated"], 0);
  EXPECT_EQ(export_json(b)["items"][changed]["title"], "Escrever textos");

  // Needs a key of its own: the body is the same as under k2 but the option differs, and that
  // would be refused with 409.
  Reply updated = import(b, doc, "k3", true);
  ASSERT_EQ(updated.status, 200) << updated.text;
  EXPECT_EQ(updated.body["updated"], 1);
  // Seven of the eight items are the same as in the file and must not be counted as updated.
  EXPECT_EQ(updated.body["unchanged"], doc["items"].size() - 1);
  EXPECT_EQ(updated.body["imported"], 0);
  const json item = export_json(b)["items"][changed];
  EXPECT_EQ(item["title"], "Escrever os textos");
  EXPECT_EQ(item["revision"], 2);
  EXPECT_EQ(item["tags"], doc["items"][changed]["tags"]);
}

TEST(TransferHttp, PeopleAreReconciledByName) {
  ServiceProcess service;
  Session a{service};
  a.sign_in("origem@example.com");
  fill(a);
  const json doc = export_json(a);
  Session b{service};
  b.sign_in("destino@example.com");
  // Lower case and a trailing space: the name must match "Ana" in spite of both. The warning below
  // shows it without the space.
  const std::string own_ana = b.create({{"type", "person"}, {"title", "ana "}})["id"];
  Reply r = import(b, doc, "k");
  ASSERT_EQ(r.status, 200) << r.text;
  // Seven of eight, as Ana is joined to the person already there instead of being created.
  EXPECT_EQ(r.body["imported"], doc["items"].size() - 1);
  ASSERT_EQ(r.body["warnings"].size(), 1u);
  EXPECT_EQ(r.body["warnings"][0], "Pessoa \"Ana\" conciliada com \"ana\" já existente.");
  Reply page = b.get("/api/people/" + own_ana);
  ASSERT_EQ(page.status, 200);
  // The imported waiting item now points at b's own Ana, so references to a reconciled person are
  // redirected too.
  EXPECT_EQ(page.body["waiting_from"].size(), 1u);
  EXPECT_EQ(b.get("/api/people").body["items"].size(), 1u);
}

// The smallest document the import accepts. It carries neither format nor version, so a file from
// another tool needs just a source and a list of items.
json minimal(json items) {
  return {{"source", "outra-ferramenta"}, {"items", std::move(items)}};
}

json action(const std::string& id, const std::string& title = "Tarefa") {
  return {{"id", id}, {"type", "action"}, {"title", title}};
}

TEST(TransferHttp, BadDocumentsAreRefusedAndChangeNothing) {
  ServiceProcess service;
  Session b{service};
  b.sign_in("destino@example.com");
  // Gives the account some content, so that the comparison after each refusal is not between two
  // empty lists.
  b.create({{"type", "action"}, {"title", "Já estava aqui"}});
  json big = json::array();
  // One more than the limit of 5000, with distinct ids so that the repeated-id check cannot be the
  // one to refuse it.
  for (int i = 0; i < 5001; ++i) big.push_back(action("x" + std::to_string(i)));
  json with_relation_missing = minimal({action("a")});
  // Byte C3 opens a two-byte character, but 28 is a plain "(" and cannot continue it. The text is
  // written by hand because dump() throws on invalid UTF-8.
  json invalid_utf8_text =
      "{\"source\":\"s\",\"items\":[{\"id\":\"a\",\"type\":\"action\",\"title\":\"\xC3\x28\"}]}";
  // The body is ready-made text so that broken JSON can be sent too. The name doubles as the
  // Idempotency-Key and must be unique; an empty error means that the message is not checked.
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string error;
  };
  // The padding of the last case is exactly 10 MiB, 10,485,760 bytes, so the few characters around
  // it push the body over the limit.
  const Case cases[] = {
      {"not an export", json{{"hello", "world"}}.dump(), 400,
       "Payload de importação inválido: falta a lista de itens."},
      {"items not a list", json{{"source", "s"}, {"items", "x"}}.dump(), 400,
       "Payload de importação inválido: falta a lista de itens."},
      {"no source", json{{"items", json::array()}}.dump(), 400, "Origem de importação inválida."},
      {"5001 items", minimal(big).dump(), 413, "Payload acima do limite de 5000 itens."},
      {"duplicated id", minimal({action("a"), action("a")}).dump(), 400,
       "Identificador repetido na importação."},
      {"item not an object", minimal({"x"}).dump(), 400, "Item de importação inválido."},
      {"title not text", minimal({{{"id", "a"}, {"type", "action"}, {"title", 3}}}).dump(), 400,
       "Tipo e título de importação precisam ser textos."},
      {"project not in the file",
       minimal({{{"id", "a"}, {"type", "action"}, {"title", "T"}, {"project_id", "nada"}}}).dump(),
       400, "Referência de importação inválida: nada."},
      {"bad date",
       minimal({{{"id", "a"}, {"type", "action"}, {"title", "T"}, {"due_date", "amanhã"}}}).dump(),
       400, "Data inválida em due_date: \"amanhã\" (use AAAA-MM-DD)."},
      {"bad person role",
       minimal({{{"id", "p"}, {"type", "person"}, {"title", "Ana"}},
                {{"id", "a"},
                 {"type", "action"},
                 {"title", "T"},
                 {"people", {{{"id", "p"}, {"role", "chefe"}}}}}})
           .dump(),
       400, "Vínculo de pessoa inválido."},
      {"invalid UTF-8", invalid_utf8_text, 400, ""},
      {"over 10 MiB",
       json{{"source", "s"}, {"items", json::array()}, {"pad", std::string(10 * 1024 * 1024, 'x')}}
           .dump(),
       413, "Requisição muito grande."},
  };
  const json before = export_json(b);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = b.post_raw("/api/import", c.body, {{"Idempotency-Key", c.name}});
    EXPECT_EQ(r.status, c.status) << r.text.substr(0, 300);
    if (!c.error.empty()) EXPECT_EQ(r.body["error"], c.error);
    const json now = export_json(b);
    // Within one account the items must be identical, ids and revisions included, so plain
    // equality is used here and not expect_same_document.
    EXPECT_EQ(now["items"], before["items"]);
  }
  // A refused import did not keep its key: the corrected file runs under it.
  Reply fixed =
      b.post("/api/import", minimal({action("a")}), {{"Idempotency-Key", "duplicated id"}});
  EXPECT_EQ(fixed.status, 200) << fixed.text;
  EXPECT_EQ(fixed.body["imported"], 1);
}

TEST(TransferHttp, DoubtfulRecordsAreSkippedOrMendedWithAWarning) {
  ServiceProcess service;
  Session b{service};
  b.sign_in("destino@example.com");
  // One sound item, one of unknown type that is dropped, and one with an unknown status that is
  // kept and mended.
  json doc = minimal({action("a"),
                      {{"id", "b"}, {"type", "tarefa"}, {"title", "Tipo estranho"}},
                      {{"id", "c"}, {"type", "action"}, {"title", "Status"}, {"status", "feito"}}});
  // In turn: a missing target, an unknown kind, and a sound relation. The first two must not stop
  // the third.
  doc["relations"] = {{{"from_id", "a"}, {"to_id", "zzz"}, {"kind", "depends_on"}},
                      {{"from_id", "a"}, {"to_id", "c"}, {"kind", "gosta_de"}},
                      {{"from_id", "a"}, {"to_id", "c"}, {"kind", "related_to"}}};
  Reply r = import(b, doc, "k");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["imported"], 2);
  // Counts the item of unknown type. The two refused relations show up in the warnings but not in
  // this number.
  EXPECT_EQ(r.body["skipped"], 1);
  EXPECT_EQ(r.body["relations_imported"], 1);
  // Compared as a whole list, so the order counts too: warnings about items come first, then those
  // about relations, each in file order.
  EXPECT_EQ(r.body["warnings"],
            json({"Tipo inválido ignorado: \"tarefa\" (b).",
                  "Status \"feito\" inválido para action; usando \"open\".",
                  "Relação não importada (a → zzz): Item de origem ou destino não encontrado.",
                  "Relação inválida ignorada: a gosta_de c."}));
  const json after = export_json(b);
  ASSERT_EQ(after["items"].size(), 2u);
  // Index 1 is item "c", because "b" was never stored.
  EXPECT_EQ(after["items"][1]["status"], "open");
}

TEST(TransferHttp, ExportOptionsAndMarkdown) {
  ServiceProcess service;
  Session a{service};
  // The account is kept because the PATCH further down sends its name and timezone back along with
  // the new locale.
  const json account = a.sign_in("origem@example.com", "pt-BR");
  fill(a);
  // for_account names the account the client believes it is signed in to. It must agree with the
  // session; any other value is answered with 403.
  Reply file = a.get("/api/export?format=json&download=1&for_account=" + a.account_id);
  ASSERT_EQ(file.status, 200);
  const std::string disposition = file.header("Content-Disposition");
  // rfind with start position 0 tests for a prefix. The rest of the file name is left open apart
  // from its ending.
  EXPECT_EQ(disposition.rfind("attachment; filename=\"orvane-export-", 0), 0u) << disposition;
  EXPECT_NE(disposition.find(".json\""), std::string::npos);
  EXPECT_EQ(a.get("/api/export?format=json").header("Content-Disposition"), "");
  Reply other = a.get("/api/export?format=json&for_account=someone-else");
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(other.body["error"], "Exportação não autorizada.");
  EXPECT_EQ(a.get("/api/export?format=xml").status, 400);

  Reply md = a.get("/api/export?format=markdown&download=1");
  ASSERT_EQ(md.status, 200);
  EXPECT_NE(md.header("Content-Type").find("text/markdown"), std::string::npos);
  EXPECT_NE(md.header("Content-Disposition").find(".md\""), std::string::npos);
  // Fragments and not the full text, so dates and ids need not be known. They touch the records
  // made by fill, such as the relation and the completed action.
  for (const char* line :
       {"# orvane — exportação em Markdown\n", "# Projetos\n", "## Site novo\n",
        "- Resultado esperado: Site no ar\n", "# Pessoas\n", "## Ana\n", "Esperando dela:\n",
        " | depende de ", "| De | Relação | Para |\n", " | Capturada: ", "- [x] "})
    EXPECT_NE(md.text.find(line), std::string::npos) << line << "\n" << md.text;

  // Changes just the locale. The same request then yields English headings, so the language comes
  // from the account and not from the URL.
  ASSERT_EQ(
      a.patch("/api/me",
              {{"name", account["name"]}, {"timezone", account["timezone"]}, {"locale", "en"}})
          .status,
      200);
  Reply en = a.get("/api/export?format=markdown");
  EXPECT_NE(en.text.find("# orvane — Markdown export\n"), std::string::npos) << en.text;
  EXPECT_NE(en.text.find("# Projects\n"), std::string::npos);
  EXPECT_NE(en.text.find(" | depends on "), std::string::npos);
}

// An export the client stops reading holds its reader until the service stops: the
// service gives the reader back before it closes the database, and exits cleanly.
TEST(TransferHttp, StoppingDuringAnUnreadExportExitsCleanly) {
  ServiceProcess service;
  Session a{service};
  a.sign_in("leitor@example.com");
  const std::string content(3500, 'x');
  // Two batches because of the 10 MiB limit on a request: 2000 × 3500 is about 7 MB of content and
  // fits, all 4000 items at once would not.
  for (int batch = 0; batch < 2; ++batch) {
    json items = json::array();
    for (int i = 0; i < 2000; ++i) {
      // The batch number keeps ids apart. Both batches share one source, so a repeated id would
      // match the item of the first batch instead of adding a new one.
      json item = action("t" + std::to_string(batch) + "-" + std::to_string(i));
      item["content"] = content;
      items.push_back(item);
    }
    // An empty key sends no Idempotency-Key, and the import must work without it.
    ASSERT_EQ(import(a, minimal(items), "").status, 200);
  }

  // A bare socket lets the test stop reading in mid-answer. It stays open until the end of the
  // test, so the export is still pending when the service is told to stop.
  RawConnection raw(service.port());
  ASSERT_TRUE(raw.connected());
  // Written by hand, so it must carry the session's cookie and account header itself.
  ASSERT_TRUE(raw.send(
      "GET /api/export?format=json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
      "\r\nCookie: " + a.cookie + "\r\nX-Orvane-Account: " + a.account_id + "\r\n\r\n"));
  const auto head = raw.read_response();
  ASSERT_TRUE(head);
  ASSERT_EQ(head->status, 200) << head->body;
  // ~14 MB: more than the socket buffers take, so the export waits on this client.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(a.get("/api/items?limit=1").status, 200);  // other readers still answer
  service.stop();
  // WEXITSTATUS means something only if the process ended by itself, so WIFEXITED is asked first.
  // A crash or a kill by signal fails the test as well as a nonzero exit code.
  EXPECT_TRUE(WIFEXITED(service.exit_status()) && WEXITSTATUS(service.exit_status()) == 0)
      << "exit status " << service.exit_status();
}

}  // namespace

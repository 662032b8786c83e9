// Items: create, read, edit with revisions, actions, links, history and undo.
#include <gtest/gtest.h>

#include "service_process.h"

using namespace orvane::test;

namespace {

// GoogleTest builds a new fixture object for each test, so every test has its own service object,
// session and signed-in account.
class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { account = session.sign_in("items@example.com"); }

  std::string path(const json& item, const std::string& rest = "") {
    // Takes nothing but the id from the item, so a copy read before later edits still gives the
    // right path.
    return "/api/items/" + item["id"].get<std::string>() + rest;
  }
  // Reads the item again on each call, so the history includes whatever the test has just done.
  json events_of(const json& item) { return session.read(item["id"])["events"]; }
  // The newest history entry of a kind.
  json last_event(const json& item, const std::string& kind) {
    // Returns the first match, which is the newest only because the service lists events newest
    // first. With no match the result is a JSON null, and indexing that gives null again, so the
    // caller's expectation fails instead of the test crashing.
    for (const auto& e : events_of(item))
      if (e["kind"] == kind) return e;
    return nullptr;
  }

  // Must be declared before session, which is constructed from it; members are built in this order
  // and destroyed in reverse.
  ServiceProcess service;
  Session session{service};
  json account;
};

// Follows one item through its revisions: 1 on creation, 2 after the title edit, 3 after the date
// is cleared, and still 3 after an edit that changes nothing.
TEST_F(ItemsTest, CreateReadAndPatchWithRevisions) {
  json person = session.create({{"type", "person"}, {"title", "Bruna"}});
  // The title has outer spaces and the tag a hash and a capital, so the checks below show what the
  // service tidies before storing.
  json item = session.create({{"type", "action"},
                              {"title", "  Ligar para o banco  "},
                              {"content", "Conta **conjunta**"},
                              {"due_date", "2025-03-10"},
                              {"tags", {"#Banco"}},
                              {"people", {{{"id", person["id"]}, {"role", "requester"}}}}});
  EXPECT_EQ(item["title"], "Ligar para o banco");
  EXPECT_EQ(item["status"], "open");
  // Tags and people given at creation belong to the first revision; they do not add further ones.
  EXPECT_EQ(item["revision"], 1);
  // json with one string in braces is a one-element array, so this compares a list and not a bare
  // string.
  EXPECT_EQ(item["tags"], json({"banco"}));
  EXPECT_EQ(item["created_by"], account["name"]);
  ASSERT_EQ(item["people"].size(), 1u);
  EXPECT_EQ(item["people"][0]["name"], "Bruna");
  EXPECT_EQ(item["people"][0]["role"], "requester");
  EXPECT_EQ(last_event(item, "created")["actor"], account["name"]);

  // The revision sent is the one the edit was based on, and the service accepts it only while it
  // is still current.
  Reply patched = session.patch(path(item), {{"title", "Ligar para o gerente"}, {"revision", 1}});
  ASSERT_EQ(patched.status, 200) << patched.text;
  EXPECT_EQ(patched.body["item"]["revision"], 2);
  EXPECT_EQ(patched.body["item"]["title"], "Ligar para o gerente");
  json change = last_event(item, "updated");
  EXPECT_EQ(change["field"], "title");
  EXPECT_EQ(change["from_value"], "Ligar para o banco");
  EXPECT_EQ(change["to_value"], "Ligar para o gerente");

  // A stale or missing revision changes nothing.
  Reply stale = session.patch(path(item), {{"title", "Outro"}, {"revision", 1}});
  EXPECT_EQ(stale.status, 409);
  // The refusal carries the current revision, so a client can tell how far behind it is.
  EXPECT_EQ(stale.body["details"]["revision"], 2);
  // Leaving the revision out is answered as a conflict, 409, and not as a malformed request.
  EXPECT_EQ(session.patch(path(item), {{"title", "Outro"}}).status, 409);
  EXPECT_EQ(session.read(item["id"])["title"], "Ligar para o gerente");

  // Clearing a date and the review flag; an unchanged value keeps the revision.
  Reply cleared = session.patch(path(item), {{"due_date", nullptr}, {"revision", 2}});
  EXPECT_EQ(cleared.body["item"]["due_date"], nullptr);
  EXPECT_EQ(cleared.body["item"]["revision"], 3);
  Reply same = session.patch(path(item), {{"due_date", nullptr}, {"revision", 3}});
  EXPECT_EQ(same.body["item"]["revision"], 3);
}

// Sends bodies that each break one rule, compares the exact message, and then checks that no
// refused creation left an item behind.
TEST_F(ItemsTest, InvalidCreationsAndEditsAreRefusedWithTheirMessages) {
  // A real item of the wrong type, used below as a project and as a person, so those refusals
  // concern the type and not a missing id.
  json note = session.create({{"type", "note"}, {"title", "Nota"}});
  json action = session.create({{"type", "action"}, {"title", "A"}});
  json many_tags = json::array();
  // Twenty-one tags, one over the limit of 20; the long tag below has 49 characters against a
  // limit of 48.
  for (int i = 0; i < 21; ++i) many_tags.push_back("t" + std::to_string(i));
  // Apart from the one fault, each body is valid, so the message shows which rule was hit. For
  // example, 2025-02-30 has the right shape but is not a day in the calendar. The field what
  // labels a failure.
  struct Case {
    std::string what;
    json body;
    std::string error;
  } creations[] = {
      {"type", {{"type", "task"}, {"title", "x"}}, "Tipo inválido: task."},
      {"title", {{"type", "action"}, {"title", "   "}}, "Título é obrigatório."},
      {"status", {{"type", "action"}, {"title", "x"}, {"status", "waiting"}},
       "Status \"waiting\" inválido para action."},
      {"date", {{"type", "action"}, {"title", "x"}, {"due_date", "2025-02-30"}},
       "Data inválida em due_date: \"2025-02-30\" (use AAAA-MM-DD)."},
      {"project", {{"type", "action"}, {"title", "x"}, {"project_id", note["id"]}},
       "Referência de projeto ou goal inválida."},
      {"tags", {{"type", "action"}, {"title", "x"}, {"tags", many_tags}},
       "Use no máximo 20 tags por item."},
      {"tag length", {{"type", "action"}, {"title", "x"}, {"tags", {std::string(49, 'a')}}},
       "Cada tag pode ter até 48 caracteres."},
      {"tag list", {{"type", "action"}, {"title", "x"}, {"tags", "casa"}},
       "Tags devem ser uma lista de nomes."},
      {"person", {{"type", "action"}, {"title", "x"}, {"people", {{{"id", note["id"]}, {"role", "involved"}}}}},
       "Pessoa não encontrada ou papel inválido."},
  };
  for (const auto& c : creations) {
    Reply r = session.post("/api/items", c.body);
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_EQ(r.body["error"], c.error) << c.what;
  }
  // Nothing half-made: only the two items above exist.
  EXPECT_EQ(session.get("/api/items?include_closed=1&limit=100").body["items"].size(), 2u);

  Reply blank = session.patch(path(action), {{"title", " "}, {"revision", 1}});
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(blank.body["error"], "Título não pode ficar vazio.");
  // The refused title left the revision at 1, so this 400 is about the status field and not a
  // stale revision. A status changes through the action routes, not through an edit.
  EXPECT_EQ(session.patch(path(action), {{"status", "done"}, {"revision", 1}}).status, 400);
}

// Runs chains of actions and checks that the history links up, each entry starting from the status
// where the one before ended.
TEST_F(ItemsTest, StatusActionsChangeStatusAndWriteHistory) {
  // The actions run in order on one item, and expected is the status after the last of them. The
  // same action ends differently by type: complete gives done for an action, resolved for a
  // waiting item and completed for a project.
  struct Case {
    json create;
    std::vector<std::string> actions;
    std::string expected;
  } cases[] = {
      {{{"type", "action"}}, {"complete"}, "done"},
      {{{"type", "waiting"}}, {"complete"}, "resolved"},
      {{{"type", "agenda"}}, {"complete"}, "done"},
      {{{"type", "project"}}, {"complete"}, "completed"},
      {{{"type", "action"}}, {"cancel"}, "cancelled"},
      {{{"type", "capture"}}, {"cancel"}, "discarded"},
      {{{"type", "project"}}, {"pause"}, "paused"},
      {{{"type", "goal"}}, {"pause", "resume"}, "active"},
      {{{"type", "project"}}, {"complete", "archive"}, "archived"},
      {{{"type", "action"}}, {"complete", "reopen"}, "open"},
      {{{"type", "waiting"}, {"status", "suggested"}}, {"adopt"}, "waiting"},
  };
  for (auto& c : cases) {
    // Added here to keep the table short; a creation without a title would be refused.
    c.create["title"] = "Item";
    json item = session.create(c.create);
    std::string status = item["status"];
    for (const auto& action : c.actions) {
      Reply r = session.post(path(item, "/" + action), {{"note", "Feito."}});
      ASSERT_EQ(r.status, 200) << action << " " << r.text;
      json event = last_event(item, "status");
      // Compares with the status carried over from the previous step: for a project that is
      // completed and then archived, the second entry must start from completed.
      EXPECT_EQ(event["from_value"], status) << action;
      status = event["to_value"];
      EXPECT_EQ(event["actor"], account["name"]);
    }
    json now = session.read(item["id"]);
    EXPECT_EQ(now["status"], c.expected) << c.create.dump();
    // Each action raises the revision by exactly one, so complete followed by archive ends at 3.
    EXPECT_EQ(now["revision"], 1 + static_cast<int>(c.actions.size()));
    // These are the final states that carry a completion time. The others in the table, open,
    // waiting, active and paused, must have none, so reopening has to clear it.
    const bool closed = c.expected == "done" || c.expected == "resolved" ||
                        c.expected == "completed" || c.expected == "cancelled" ||
                        c.expected == "discarded" || c.expected == "archived";
    EXPECT_EQ(now["completed_at"].is_string(), closed) << c.expected;
  }
}

// Pairs each action with an item it does not fit and expects a 400 with a message naming the
// reason.
TEST_F(ItemsTest, ActionsThatDoNotApplyAreRefused) {
  json note = session.create({{"type", "note"}, {"title", "n"}});
  json action = session.create({{"type", "action"}, {"title", "a"}});
  json project = session.create({{"type", "project"}, {"title", "p"}});
  struct Case {
    json item;
    std::string action;
    std::string error;
  } cases[] = {
      {note, "complete", "Conclusão não se aplica a note."},
      {action, "pause", "Pausa se aplica a projetos e goals."},
      {project, "resume", "Retomada se aplica a projetos e goals."},
      {action, "adopt", "Somente sugestões podem ser adotadas."},
      // Actions have no archive: archiving one would leave it in a state no list shows.
      {action, "archive", "Status \"archived\" inválido para action."},
  };
  for (const auto& c : cases) {
    // Actions need no revision, so an empty object is a complete request.
    Reply r = session.post(path(c.item, "/" + c.action), json::object());
    EXPECT_EQ(r.status, 400) << c.action;
    EXPECT_EQ(r.body["error"], c.error);
  }
  ASSERT_EQ(session.post(path(action, "/complete"), json::object()).status, 200);
  // The first completion succeeded, so this one meets an item that is already done and is refused.
  EXPECT_EQ(session.post(path(action, "/complete"), json::object()).status, 400);
}

// Builds a small graph, where report depends on data, and sign depends on both data and review,
// then completes data to see which items come free.
TEST_F(ItemsTest, DependenciesBlockUntilCompletedAndCompletionReportsUnblocked) {
  json report = session.create({{"type", "action"}, {"title", "Escrever relatório"}});
  json data = session.create({{"type", "waiting"}, {"title", "Dados do time"}});
  json review = session.create({{"type", "action"}, {"title", "Revisar orçamento"}});
  json sign = session.create({{"type", "action"}, {"title", "Assinar contrato"}});
  // The item in the path is the one that waits, and to_id is the one it waits for.
  ASSERT_EQ(session.post(path(report, "/relations"), {{"to_id", data["id"]}, {"kind", "depends_on"}}).status, 200);
  ASSERT_EQ(session.post(path(sign, "/relations"), {{"to_id", data["id"]}, {"kind", "depends_on"}}).status, 200);
  ASSERT_EQ(session.post(path(sign, "/relations"), {{"to_id", review["id"]}, {"kind", "depends_on"}}).status, 200);

  json blocked = session.read(report["id"]);
  EXPECT_TRUE(blocked["blocked"]);
  ASSERT_EQ(blocked["blockers"].size(), 1u);
  EXPECT_EQ(blocked["blockers"][0]["id"], data["id"]);
  json waited_on = session.read(data["id"]);
  // The relation was made on report but must also be visible from data, with the title and status
  // of the item at the other end.
  bool found = false;
  for (const auto& r : waited_on["relations"])
    if (r["from_id"] == report["id"] && r["kind"] == "depends_on") {
      found = true;
      EXPECT_EQ(r["from_status"], "open");
      EXPECT_EQ(r["from_title"], "Escrever relatório");
    }
  EXPECT_TRUE(found);

  Reply done = session.post(path(data, "/complete"), {{"note", "Entrega resolvida."}});
  ASSERT_EQ(done.status, 200);
  ASSERT_EQ(done.body["unblocked"].size(), 1u);  // "sign" still waits on "review"
  EXPECT_EQ(done.body["unblocked"][0]["title"], "Escrever relatório");
  // Reads the items afresh, so the stored state has to agree with the unblocked list in the reply.
  EXPECT_FALSE(session.read(report["id"])["blocked"]);
  EXPECT_TRUE(session.read(sign["id"])["blocked"]);

  // The list must give the same blocked flag as the single read: true for sign, false for report
  // and review. The item data is of type waiting, so the filter leaves it out.
  Reply list = session.get("/api/items?type=action&order=title");
  for (const auto& item : list.body["items"])
    EXPECT_EQ(item["blocked"], item["id"] == sign["id"]) << item["title"];

  // Completing a blocked item is allowed; closed, it no longer counts as blocked.
  ASSERT_EQ(session.post(path(sign, "/complete"), json::object()).status, 200);
  EXPECT_FALSE(session.read(sign["id"])["blocked"]);
}

// Covers which relations are refused, what a part_of link shows on the project's page, and who may
// remove it.
TEST_F(ItemsTest, RelationRulesAndRemoval) {
  json a = session.create({{"type", "action"}, {"title", "A"}});
  json b = session.create({{"type", "action"}, {"title", "B"}});
  json project = session.create({{"type", "project"}, {"title", "Casa"}});
  Reply self = session.post(path(a, "/relations"), {{"to_id", a["id"]}, {"kind", "related_to"}});
  EXPECT_EQ(self.status, 400);
  EXPECT_EQ(self.body["error"], "Um item não pode se relacionar consigo mesmo.");
  Reply part = session.post(path(a, "/relations"), {{"to_id", b["id"]}, {"kind", "part_of"}});
  EXPECT_EQ(part.status, 400);
  // The message names the target's title and type, here B and action, because the target is what
  // breaks the rule.
  EXPECT_EQ(part.body["error"], "\"Parte de\" só se aplica a projetos; B é action.");
  // An unknown kind is a bad request, 400, while the unknown target on the next line is 404.
  EXPECT_EQ(session.post(path(a, "/relations"), {{"to_id", b["id"]}, {"kind", "likes"}}).status, 400);
  EXPECT_EQ(session.post(path(a, "/relations"), {{"to_id", "missing"}, {"kind", "related_to"}}).status, 404);

  ASSERT_EQ(session.post(path(a, "/relations"), {{"to_id", project["id"]}, {"kind", "part_of"}}).status, 200);
  json p = session.read(project["id"]);
  // The action is linked to the project by nothing but the part_of relation, so that relation
  // alone puts it among the project's next actions.
  ASSERT_EQ(p["next_actions"].size(), 1u);
  EXPECT_EQ(p["next_actions"][0]["id"], a["id"]);
  ASSERT_EQ(p["relations"].size(), 1u);
  const std::string relation = p["relations"][0]["id"];
  // Either end may remove it.
  EXPECT_EQ(session.del(path(b, "/relations/" + relation)).status, 404);
  EXPECT_EQ(session.del(path(project, "/relations/" + relation)).status, 200);
  // Removed through the project and checked from the action, so it must be gone at both ends.
  EXPECT_TRUE(session.read(a["id"])["relations"].empty());
}

// An undo applies only while the entry is still the latest change to its field. The refusals
// differ: 409 when later changes stand in the way, 400 for a field that has no undo, 404 for an
// unknown entry.
TEST_F(ItemsTest, RevertUndoesStatusAndFieldChangesButNotOverwrittenOnes) {
  json item = session.create({{"type", "action"}, {"title", "Pagar conta"}, {"due_date", "2025-05-01"}});
  ASSERT_EQ(session.post(path(item, "/complete"), {{"note", "Concluída."}}).status, 200);
  json status_event = last_event(item, "status");
  Reply undo = session.post(path(item, "/events/" + status_event["id"].get<std::string>() + "/revert"), json::object());
  ASSERT_EQ(undo.status, 200) << undo.text;
  json reopened = session.read(item["id"]);
  EXPECT_EQ(reopened["status"], "open");
  // Undoing the completion takes back its side effect as well, so the completion time is null
  // again.
  EXPECT_EQ(reopened["completed_at"], nullptr);
  // The undo adds an entry of its own instead of deleting the old one. It runs from done back to
  // open, and its note cites the entry it corrects.
  json correction = last_event(item, "status");
  EXPECT_EQ(correction["note"], "Correção do evento " + status_event["id"].get<std::string>() + ".");
  EXPECT_EQ(correction["from_value"], "done");
  EXPECT_EQ(correction["to_value"], "open");

  // Taken from the service and not worked out here, because status actions raise the revision as
  // well.
  int revision = reopened["revision"];
  ASSERT_EQ(session.patch(path(item), {{"due_date", "2025-05-20"}, {"revision", revision}}).status, 200);
  json first_change = last_event(item, "updated");
  ASSERT_EQ(session.post(path(item, "/events/" + first_change["id"].get<std::string>() + "/revert"), json::object()).status, 200);
  EXPECT_EQ(session.read(item["id"])["due_date"], "2025-05-01");

  // A change that a later change overwrote cannot be undone without losing the later one.
  revision = session.read(item["id"])["revision"];
  ASSERT_EQ(session.patch(path(item), {{"due_date", "2025-06-01"}, {"revision", revision}}).status, 200);
  // Saved before the next edit, because last_event would then return the newer entry. This one
  // records the change to 2025-06-01.
  json older = last_event(item, "updated");
  // The edit just before raised the revision by one, so the current value is known without another
  // read.
  ASSERT_EQ(session.patch(path(item), {{"due_date", "2025-07-01"}, {"revision", revision + 1}}).status, 200);
  Reply refused = session.post(path(item, "/events/" + older["id"].get<std::string>() + "/revert"), json::object());
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["error"], "Este evento não pode ser desfeito automaticamente.");
  // The refused undo must leave the later date in place and not fall back to 2025-05-01.
  EXPECT_EQ(session.read(item["id"])["due_date"], "2025-07-01");

  // Once undone, the same entry cannot be undone a second time.
  Reply twice = session.post(path(item, "/events/" + first_change["id"].get<std::string>() + "/revert"), json::object());
  EXPECT_EQ(twice.status, 409);
  // A status change followed by another one (complete, reopen) is no longer the latest.
  ASSERT_EQ(session.post(path(item, "/complete"), json::object()).status, 200);
  // Kept from the first completion. After the reopen and second completion below, the status is
  // done again, just as this entry left it, and the undo is still refused. Comparing the current
  // value with to_value would therefore not be enough; the entry has to be the latest one.
  json completed = last_event(item, "status");
  ASSERT_EQ(session.post(path(item, "/reopen"), json::object()).status, 200);
  ASSERT_EQ(session.post(path(item, "/complete"), json::object()).status, 200);
  EXPECT_EQ(session.post(path(item, "/events/" + completed["id"].get<std::string>() + "/revert"), json::object()).status, 409);
  EXPECT_EQ(session.read(item["id"])["status"], "done");
  ASSERT_EQ(session.post(path(item, "/reopen"), json::object()).status, 200);

  // Content changes are not offered for undo.
  revision = session.read(item["id"])["revision"];
  ASSERT_EQ(session.patch(path(item), {{"content", "texto"}, {"revision", revision}}).status, 200);
  json content_change = last_event(item, "updated");
  EXPECT_EQ(content_change["field"], "content");
  // This entry is the newest for its field, so the 400 comes from the field itself and not from a
  // later change.
  EXPECT_EQ(session.post(path(item, "/events/" + content_change["id"].get<std::string>() + "/revert"), json::object()).status, 400);
  EXPECT_EQ(session.post(path(item, "/events/E-unknown/revert"), json::object()).status, 404);
}

TEST_F(ItemsTest, TagsAreNormalisedSortedAndListed) {
  // Six inputs give four tags: the first two become the same name once hashes, capitals and extra
  // spaces are gone, and the blank one is dropped.
  json item = session.create({{"type", "action"},
                              {"title", "x"},
                              {"tags", {"##Casa   Nova", "casa nova", "Zebra", "ação", "ábaco", "  "}}});
  // Accented letters sort beside their plain forms. Plain byte order would put ábaco and ação
  // after zebra, since their UTF-8 bytes are higher than z.
  EXPECT_EQ(item["tags"], json({"ábaco", "ação", "casa nova", "zebra"}));
  session.create({{"type", "project"}, {"title", "p"}, {"tags", {"Obra"}}});
  // The filter keeps tags used on projects; without it, the next line expects the tags of both
  // items in one sorted list.
  EXPECT_EQ(session.get("/api/tags?type=project").body["tags"], json({"obra"}));
  EXPECT_EQ(session.get("/api/tags").body["tags"], json({"ábaco", "ação", "casa nova", "obra", "zebra"}));

  json tag_event;
  // The list sent replaces the old one as a whole; it is not added to it.
  Reply patched = session.patch(path(item), {{"tags", {"Nova"}}, {"revision", 1}});
  ASSERT_EQ(patched.status, 200);
  EXPECT_EQ(patched.body["item"]["tags"], json({"nova"}));
  tag_event = last_event(item, "updated");
  ASSERT_EQ(session.post(path(item, "/events/" + tag_event["id"].get<std::string>() + "/revert"), json::object()).status, 200);
  // One undo brings back all four tags, so the history entry must hold the complete earlier list.
  EXPECT_EQ(session.read(item["id"])["tags"], json({"ábaco", "ação", "casa nova", "zebra"}));
}

// Takes one item from action to waiting and through follow-ups to resolved, then promotes a
// someday idea into a project.
TEST_F(ItemsTest, MoveFollowUpAndPromote) {
  json person = session.create({{"type", "person"}, {"title", "Carla"}});
  json action = session.create({{"type", "action"}, {"title", "Orçamento"}});
  Reply same = session.post(path(action, "/move"), {{"to", "action"}});
  EXPECT_EQ(same.status, 400);
  EXPECT_EQ(same.body["error"], "Não é possível mover action para action.");
  // The person and the date are sent with the move itself. The person ends up linked as
  // responsible, as the role check below shows.
  Reply moved = session.post(path(action, "/move"), {{"to", "waiting"},
                                                     {"person_id", person["id"]},
                                                     {"follow_up_date", "2025-04-02"}});
  ASSERT_EQ(moved.status, 200) << moved.text;
  json waiting = session.read(action["id"]);
  EXPECT_EQ(waiting["type"], "waiting");
  EXPECT_EQ(waiting["status"], "waiting");
  EXPECT_EQ(waiting["follow_up_date"], "2025-04-02");
  // The request did not send this date; the service fills it in when the item becomes a waiting
  // one.
  EXPECT_TRUE(waiting["waiting_since"].is_string());
  ASSERT_EQ(waiting["people"].size(), 1u);
  EXPECT_EQ(waiting["people"][0]["role"], "responsible");
  json move_event = last_event(action, "moved");
  EXPECT_EQ(move_event["from_value"], "action");
  EXPECT_EQ(move_event["to_value"], "waiting");
  // The dates the move set are in the history like any edit, and can be undone.
  json follow_up_change, since_change;
  // Searches the whole history, because one move writes several updated entries and last_event
  // would return just the first of them.
  for (const auto& e : events_of(action)) {
    if (e["kind"] == "updated" && e["field"] == "follow_up_date") follow_up_change = e;
    if (e["kind"] == "updated" && e["field"] == "waiting_since") since_change = e;
  }
  ASSERT_TRUE(follow_up_change.is_object());
  EXPECT_EQ(follow_up_change["from_value"], nullptr);
  EXPECT_EQ(follow_up_change["to_value"], "2025-04-02");
  ASSERT_TRUE(since_change.is_object());
  EXPECT_EQ(since_change["to_value"], waiting["waiting_since"]);
  // The move wrote several history entries but counts as one change, so the revision goes from 1
  // to 2.
  EXPECT_EQ(waiting["revision"], 2);

  // Keeping the item waiting requires a next date, and an explicit null does not count as one.
  Reply no_date = session.post(path(action, "/follow-up"), {{"note", "Cobrei"}, {"result", "waiting"}, {"next_follow_up", nullptr}});
  EXPECT_EQ(no_date.status, 400);
  EXPECT_EQ(no_date.body["error"], "Defina o próximo follow-up para manter a espera ativa.");
  ASSERT_EQ(session.post(path(action, "/follow-up"), {{"note", "Cobrei"}, {"result", "waiting"}, {"next_follow_up", "2025-04-09"}}).status, 200);
  EXPECT_EQ(session.read(action["id"])["follow_up_date"], "2025-04-09");
  // The stored note has a prefix in front of the text that was sent.
  EXPECT_EQ(last_event(action, "follow_up")["note"], "Acompanhamento: Cobrei");
  // A resolved result closes the item, so no next date is needed here.
  ASSERT_EQ(session.post(path(action, "/follow-up"), {{"note", "Chegou"}, {"result", "resolved"}}).status, 200);
  EXPECT_EQ(session.read(action["id"])["status"], "resolved");
  // The item is resolved by now, so a further follow-up is refused.
  EXPECT_EQ(session.post(path(action, "/follow-up"), {{"note", "x"}, {"result", "waiting"}}).status, 400);

  json idea = session.create({{"type", "someday"}, {"title", "Aprender violão"}, {"tags", {"música"}}});
  // Promotion creates a new item with the title and tags of the request, while the idea stays
  // behind under its own id.
  Reply promoted = session.post(path(idea, "/promote"), {{"type", "project"}, {"title", "Aulas de violão"}, {"due_date", nullptr}, {"tags", {"música"}}});
  ASSERT_EQ(promoted.status, 200) << promoted.text;
  EXPECT_EQ(promoted.body["item"]["title"], "Aulas de violão");
  json project = session.read(promoted.body["item"]["id"]);
  EXPECT_EQ(project["type"], "project");
  EXPECT_EQ(project["tags"], json({"música"}));
  ASSERT_EQ(project["relations"].size(), 1u);
  // The link runs from the new project to the idea, so the project's page can show where it came
  // from.
  EXPECT_EQ(project["relations"][0]["kind"], "originated_from");
  EXPECT_EQ(project["relations"][0]["to_id"], idea["id"]);
  EXPECT_EQ(session.read(idea["id"])["status"], "promoted");
  // An idea already promoted gives a conflict, 409. The next line tries an item that is not a
  // someday entry, and that is a bad request, 400.
  EXPECT_EQ(session.post(path(idea, "/promote"), {{"type", "action"}, {"title", "x"}}).status, 409);
  EXPECT_EQ(session.post(path(action, "/promote"), {{"type", "action"}, {"title", "x"}}).status, 400);
}

// An item created with origin_id gets a link to the meeting in the same request, and the link must
// be visible from the meeting's side.
TEST_F(ItemsTest, MeetingOutcomesPointBackToTheMeeting) {
  json meeting = session.create({{"type", "meeting"}, {"title", "Planejamento"}});
  json outcome = session.create({{"type", "action"},
                                 {"title", "Enviar ata"},
                                 {"origin_id", meeting["id"]},
                                 {"source_kind", "meeting"}});
  EXPECT_EQ(outcome["source_kind"], "meeting");
  // The link is part of the creation, so it does not raise the revision past 1.
  EXPECT_EQ(outcome["revision"], 1);
  json read = session.read(meeting["id"]);
  ASSERT_EQ(read["relations"].size(), 1u);
  EXPECT_EQ(read["relations"][0]["kind"], "originated_from");
  // Read from the meeting, the direction stays the same: the outcome is the source and the meeting
  // the target.
  EXPECT_EQ(read["relations"][0]["from_id"], outcome["id"]);
  EXPECT_EQ(read["relations"][0]["to_id"], meeting["id"]);
  // An unknown origin refuses the whole creation with 404 instead of making an item without the
  // link.
  Reply missing = session.post("/api/items", {{"type", "action"}, {"title", "x"}, {"origin_id", "NOPE"}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body["error"], "Origem NOPE não encontrada.");
}

// A note is edited against a revision of its own, separate from the item's, with the same conflict
// rule as for items.
TEST_F(ItemsTest, NotesHaveTheirOwnRevision) {
  json item = session.create({{"type", "project"}, {"title", "Mudança"}});
  // Spaces alone count as empty.
  EXPECT_EQ(session.post(path(item, "/notes"), {{"content", "  "}}).body["error"], "A nota não pode ficar vazia.");
  ASSERT_EQ(session.post(path(item, "/notes"), {{"content", "Andamento: \n\ncaixas"}}).status, 200);
  json note = session.read(item["id"])["notes"][0];
  EXPECT_EQ(note["revision"], 1);
  EXPECT_EQ(note["created_by"], account["name"]);
  // Notes are addressed beneath their item, so the path needs both ids.
  const std::string note_path = path(item, "/notes/" + note["id"].get<std::string>());
  EXPECT_EQ(session.patch(note_path, {{"content", "y"}}).body["error"], "Informe a revisão da nota.");
  ASSERT_EQ(session.patch(note_path, {{"content", "caixas e fita"}, {"revision", 1}}).status, 200);
  // Revision 1 was used up by the edit just above, so this one is refused and its text must not
  // appear below.
  Reply stale = session.patch(note_path, {{"content", "outra"}, {"revision", 1}});
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["error"], "A nota foi alterada. Recarregue antes de salvar.");
  json after = session.read(item["id"]);
  EXPECT_EQ(after["notes"][0]["content"], "caixas e fita");
  // One edit was accepted and one refused, so the revision is 2 and not 3.
  EXPECT_EQ(after["notes"][0]["revision"], 2);
  // The history entry points to the note by its id and does not carry the text.
  EXPECT_EQ(last_event(item, "note_updated")["to_value"], note["id"]);
  EXPECT_EQ(session.patch(path(item, "/notes/nope"), {{"content", "z"}, {"revision", 1}}).status, 404);
}

// Sends input that fails at different stages, such as broken JSON, unknown ids and routes, or too
// large a body. Each must get its own status, and the service must still answer at the end.
TEST_F(ItemsTest, MalformedRequestsAndUnknownIds) {
  Reply broken = session.post_raw("/api/items", "{\"type\": ");
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(broken.body["error"], "JSON inválido.");
  // Valid JSON, but an array; the route needs an object.
  EXPECT_EQ(session.post_raw("/api/items", "[1,2]").status, 400);
  // These bytes are not valid UTF-8, so they cannot be JSON text.
  EXPECT_EQ(session.post_raw("/api/items", "\xff\xfe").status, 400);
  Reply missing = session.get("/api/items/NOPE");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body["error"], "Registro NOPE não encontrado.");
  // An id that is not UTF-8 is quoted back with a replacement character, not a 500.
  Reply bad_bytes = session.get("/api/items/%FF");
  EXPECT_EQ(bad_bytes.status, 404);
  EXPECT_EQ(bad_bytes.body["error"], "Registro \uFFFD não encontrado.");
  EXPECT_EQ(session.patch("/api/items/NOPE", {{"title", "x"}, {"revision", 1}}).status, 404);
  EXPECT_EQ(session.post("/api/items/NOPE/complete", json::object()).status, 404);
  Reply route = session.get("/api/nothing/here");
  EXPECT_EQ(route.status, 404);
  EXPECT_EQ(route.body["error"], "Rota não encontrada.");
  // Thirteen mebibytes of spaces are not valid JSON either, so a 413 instead of a 400 shows that
  // the size is checked before the body is parsed.
  Reply huge = session.post_raw("/api/items", std::string(13 * 1024 * 1024, ' '));
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(huge.body["error"], "Requisição muito grande.");
  // The service is still fine afterwards.
  EXPECT_EQ(session.get("/api/counts").status, 200);
}

// Links one person to items in different roles and checks how the directory and her page group
// them, then what her deletion leaves behind.
TEST_F(ItemsTest, PeopleLinksAndPersonPages) {
  json ana = session.create({{"type", "person"}, {"title", "Ana"}});
  json bia = session.create({{"type", "person"}, {"title", "Ábia"}});
  const std::string ana_id = ana["id"];
  json waiting = session.create({{"type", "waiting"}, {"title", "Proposta"}, {"people", {{{"id", ana_id}, {"role", "responsible"}}}}});
  session.create({{"type", "agenda"}, {"title", "Férias"}, {"people", {{{"id", ana_id}, {"role", "involved"}}}}});
  // Ana only takes part here; she is not the one who delivers, so it is not counted.
  session.create({{"type", "waiting"}, {"title", "Contrato"}, {"people", {{{"id", ana_id}, {"role", "involved"}}}}});
  // One person holds two roles on the same item, so it must appear in both commitment groups of
  // her page.
  json promise = session.create({{"type", "action"}, {"title", "Enviar slides"},
                                 {"people", {{{"id", ana_id}, {"role", "requester"}}, {{"id", ana_id}, {"role", "deliver_to"}}}}});
  // This meeting is already done, and her page must list it all the same.
  session.create({{"type", "meeting"}, {"title", "1:1"}, {"status", "done"}, {"happens_at", "2025-03-01T15:00:00Z"},
                  {"people", {{{"id", ana_id}, {"role", "involved"}}}}});

  Reply directory = session.get("/api/people");
  ASSERT_EQ(directory.status, 200);
  ASSERT_EQ(directory.body["items"].size(), 2u);
  // Á sorts as a, so Ábia comes before Ana because b precedes n. Byte order would put her last.
  EXPECT_EQ(directory.body["items"][0]["title"], "Ábia");  // Portuguese order
  json ana_entry = directory.body["items"][1];
  // Two waiting items mention Ana, but she is responsible for Proposta alone, so the count is 1.
  EXPECT_EQ(ana_entry["waiting_count"], 1);
  EXPECT_EQ(ana_entry["agenda_count"], 1);

  Reply page = session.get("/api/people/" + ana_id);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body["person"]["title"], "Ana");
  ASSERT_EQ(page.body["waiting_from"].size(), 1u);
  EXPECT_EQ(page.body["waiting_from"][0]["id"], waiting["id"]);
  EXPECT_EQ(page.body["committed_requester"][0]["id"], promise["id"]);
  EXPECT_EQ(page.body["committed_deliver_to"][0]["id"], promise["id"]);
  EXPECT_EQ(page.body["agendas"].size(), 1u);
  EXPECT_EQ(page.body["meetings"].size(), 1u);
  // The time was sent without a fraction and comes back with milliseconds, the form the service
  // uses in its replies.
  EXPECT_EQ(page.body["meetings"][0]["happens_at"], "2025-03-01T15:00:00.000Z");
  EXPECT_TRUE(page.body["notes"].empty());
  // The id exists but belongs to a waiting item, so the answer is 400 and not 404.
  EXPECT_EQ(session.get("/api/people/" + waiting["id"].get<std::string>()).status, 400);

  // Linking and unlinking from the item page.
  ASSERT_EQ(session.post(path(waiting, "/people"), {{"people", {{{"id", bia["id"]}, {"role", "involved"}}}}}).status, 200);
  json linked = session.read(waiting["id"]);
  EXPECT_EQ(linked["people"].size(), 2u);
  // The same person in the same role again changes nothing, not even the revision.
  ASSERT_EQ(session.post(path(waiting, "/people"), {{"people", {{{"id", bia["id"]}, {"role", "involved"}}}}}).status, 200);
  EXPECT_EQ(session.read(waiting["id"])["revision"], linked["revision"]);
  EXPECT_EQ(session.post(path(waiting, "/people"), {{"people", {{{"id", bia["id"]}, {"role", "boss"}}}}}).status, 400);
  // A link is named by person and role together, since one person may hold several roles on an
  // item. Removing it a second time finds nothing.
  ASSERT_EQ(session.del(path(waiting, "/people/" + bia["id"].get<std::string>() + "/involved")).status, 200);
  EXPECT_EQ(session.del(path(waiting, "/people/" + bia["id"].get<std::string>() + "/involved")).status, 404);
  EXPECT_EQ(last_event(waiting, "person_removed")["from_value"], bia["id"]);

  // Deleting needs the current revision.
  EXPECT_EQ(session.del("/api/people/" + ana_id, json::object()).body["error"], "Informe a revisão da pessoa para apagar.");
  // Revision 7 was never reached. The delete that follows passes with 1, so linking Ana to items
  // did not raise her own revision.
  EXPECT_EQ(session.del("/api/people/" + ana_id, {{"revision", 7}}).status, 409);
  ASSERT_EQ(session.del("/api/people/" + ana_id, {{"revision", 1}}).status, 200);
  EXPECT_EQ(session.get("/api/people/" + ana_id).status, 404);
  json left = session.read(waiting["id"]);
  EXPECT_TRUE(left["people"].empty());
  EXPECT_GT(left["revision"], linked["revision"]);  // a page still showing Ana must reload
  // The entry keeps the role in field, the id in from_value and the name in note, so the history
  // can still say who she was once her record is gone.
  json removed = last_event(waiting, "person_removed");
  EXPECT_EQ(removed["from_value"], ana_id);
  EXPECT_EQ(removed["field"], "responsible");
  EXPECT_EQ(removed["note"], "Ana");
  EXPECT_EQ(session.read(promise["id"])["title"], "Enviar slides");  // related items stay
}

// Five items are created and three are counted: the completed action and the suggested one are
// left out.
TEST_F(ItemsTest, CountsFollowOpenItems) {
  session.create({{"type", "action"}, {"title", "a"}});
  json done = session.create({{"type", "action"}, {"title", "b"}});
  session.post(path(done, "/complete"), json::object());
  session.create({{"type", "waiting"}, {"title", "w"}});
  session.create({{"type", "someday"}, {"title", "s"}});
  session.create({{"type", "action"}, {"title", "sugerida"}, {"status", "suggested"}});
  Reply counts = session.get("/api/counts");
  // Compares the whole body, so an extra key in the reply would fail the test as well as a wrong
  // number.
  EXPECT_EQ(counts.body, json({{"next", 1}, {"waiting", 1}, {"someday", 1}}));
}

}  // namespace

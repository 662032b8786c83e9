// API keys and autonomy rules against the real service: keys shown once and kept only as
// hashes, each key's permissions on every kind of route, autonomy rules binding agents
// (never the person), revoked, rotated and deleted keys, and history naming the key.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "db_peek.h"
#include "service_process.h"

using namespace orvane::test;

namespace {

// Builds the permissions object a key is created with. The defaults give the narrowest key for a
// given gtd level: perms("read") is {gtd: "read", export: false, import: false, autonomy: false}.
// The service returns all four members, so tests can compare the whole object.
json perms(const std::string& gtd, bool exp = false, bool imp = false, bool aut = false) {
  return {{"gtd", gtd}, {"export", exp}, {"import", imp}, {"autonomy", aut}};
}

// Each test gets its own fixture, and with it its own service process and signed-in owner, so
// exact row counts such as "one agent" hold only for what that test did itself.
class AgentsTest : public ::testing::Test {
 protected:
  void SetUp() override { owner.sign_in("keys@example.com", "pt-BR"); }

  // Creates a key and returns {agent, token}.
  json make_key(const std::string& name, const json& permissions) {
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and so compile only
    // in void functions. After a refusal the caller gets the error body and fails on the missing
    // members.
    Reply r = owner.post("/api/agents", {{"name", name}, {"permissions", permissions}});
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body;
  }
  static httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
  }
  // Sends one request with the key as the only credential. The body is ignored for GET, and any
  // method other than the four named goes out as DELETE, so a mistyped method in a case table
  // would be sent as a DELETE.
  Reply as_key(const std::string& token, const std::string& method, const std::string& path,
               const json& body = json::object()) {
    Session client(service);  // no cookie: only the key speaks
    if (method == "GET") return client.get(path, bearer(token));
    if (method == "POST") return client.post(path, body, bearer(token));
    if (method == "PATCH") return client.patch(path, body, bearer(token));
    if (method == "PUT") return client.put(path, body, bearer(token));
    return client.del(path, body, bearer(token));
  }
  // Sets one autonomy rule as the owner. The ASSERT here ends only this helper, not the test that
  // called it, so a test goes on after a failed rule change and the failure is reported from here.
  void allow(const std::string& operation, bool allowed = true, const std::string& note = "") {
    Reply r = owner.put("/api/autonomy/" + operation, {{"allowed", allowed}, {"note", note}});
    ASSERT_EQ(r.status, 200) << r.text;
  }
  // Opens all ten operations. Tests that are about key permissions call this first, so that a 403
  // can't come from a closed rule.
  void allow_everything() {
    for (const char* op :
         {"capture.create", "item.create", "item.update", "item.complete", "item.delegate",
          "item.schedule", "relation.create", "review.prepare", "review.complete", "export.read"})
      allow(op);
  }

  // The order of these three members matters: the owner's session and the database reader are both
  // built from the service, so it has to be declared before them, and it is destroyed after them.
  ServiceProcess service;
  Session owner{service};
  DbPeek peek{service.data_dir()};
};

TEST_F(AgentsTest, KeyIsShownOnceWithPrefixAndStoredOnlyAsHash) {
  // The name carries two spaces on each side. The answer below has it without them, so the service
  // trims before it stores.
  const json made = make_key("  Script de backup  ", perms("read"));
  const std::string token = made["token"];
  // regex_match covers the whole string, so the token is exactly 68 characters: the 4 of the
  // prefix and 64 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(token, std::regex("orv_[0-9a-f]{64}"))) << token;
  EXPECT_EQ(made["agent"]["name"], "Script de backup");
  EXPECT_EQ(made["agent"]["auth_type"], "api_key");
  EXPECT_EQ(made["agent"]["permissions"], perms("read"));
  EXPECT_TRUE(made["agent"]["revoked_at"].is_null());

  Reply list = owner.get("/api/agents");
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body["agents"].size(), 1u);
  // Searches the raw answer rather than one field, so the token would be found under any member
  // name.
  EXPECT_EQ(list.text.find(token), std::string::npos) << "the secret is never listed";
  // Nothing in the database holds the secret itself.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM agents WHERE key_hash = '" + token + "'"), 0);
  // 64 characters is the length of a hash in hex. A whole token would be 68 with its prefix, so
  // the length tells the two apart as well.
  EXPECT_EQ(peek.text("SELECT key_hash FROM agents").size(), 64u);

  // A second key gets another secret.
  EXPECT_NE(make_key("Outro", perms("read"))["token"], token);
}

TEST_F(AgentsTest, CreateRefusesBadNamesAndPermissions) {
  struct Case {
    json body;
    std::string message;
  };
  // The blank and the missing name share one message. The fifth case is well formed but pairs
  // import with read-only access, which is refused as a combination. The last two show that a text
  // is not taken for a boolean and that an unknown member is refused rather than ignored.
  const std::vector<Case> cases = {
      {{{"name", "   "}}, "Informe um nome para a credencial."},
      {{{"permissions", perms("read")}}, "Informe um nome para a credencial."},
      {{{"name", std::string(101, 'a')}}, "Nome acima de 100 caracteres."},
      {{{"name", "x"}, {"permissions", perms("admin")}}, "Permissões inválidas."},
      {{{"name", "x"}, {"permissions", perms("read", false, true)}}, "Permissões inválidas."},
      {{{"name", "x"}, {"permissions", {{"gtd", "read"}, {"export", "yes"}}}},
       "Permissões inválidas."},
      {{{"name", "x"}, {"permissions", {{"gtd", "write"}, {"root", true}}}},
       "Permissões inválidas."},
  };
  for (const Case& c : cases) {
    Reply r = owner.post("/api/agents", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.body["error"], c.message) << c.body.dump();
  }
  // 100 characters (not bytes) is still a name.
  std::string hundred;
  // "é" takes two bytes in UTF-8, so this name is 200 bytes long but 100 characters. A limit
  // counted in bytes would refuse it.
  for (int i = 0; i < 100; ++i) hundred += "é";
  // No permissions are sent here, and the key is still created: the member may be left out, though
  // not malformed.
  EXPECT_EQ(owner.post("/api/agents", {{"name", hundred}}).status, 200);
  // Only the 100-character name is listed, so none of the seven refused requests left a key
  // behind.
  EXPECT_EQ(owner.get("/api/agents").body["agents"].size(), 1u);
}

TEST_F(AgentsTest, EachPermissionOpensOnlyItsRoutes) {
  // With every rule open, a 403 below can only come from the key's own permissions.
  allow_everything();
  const std::string read = make_key("leitura", perms("read"))["token"];
  const std::string write = make_key("escrita", perms("write"))["token"];
  const std::string all = make_key("tudo", perms("write", true, true, true))["token"];
  const json item = owner.create({{"type", "action"}, {"title", "Revisar contrato"}});
  const std::string item_path = "/api/items/" + item["id"].get<std::string>();

  struct Case {
    std::string token, method, path;
    json body;
    bool allowed;
  };
  // The PATCH carries the item's current revision, so its refusal can't be mistaken for a revision
  // conflict. The import sends an empty list, so a key that passes the check adds no items. The
  // write key is refused export although the export.read rule is open: the rule doesn't stand in
  // for the permission.
  const std::vector<Case> cases = {
      {read, "GET", "/api/items", {}, true},
      {read, "GET", item_path, {}, true},
      {read, "GET", "/api/me", {}, true},
      {read, "POST", "/api/captures", {{"text", "ideia"}}, false},
      {read, "PATCH", item_path, {{"title", "novo"}, {"revision", item["revision"]}}, false},
      {read, "GET", "/api/export?format=json", {}, false},
      {read, "POST", "/api/import", {{"source", "x"}, {"items", json::array()}}, false},
      {read, "GET", "/api/autonomy", {}, false},
      {write, "POST", "/api/captures", {{"text", "ideia da chave"}}, true},
      {write, "GET", "/api/export?format=json", {}, false},
      {write, "POST", "/api/import", {{"source", "x"}, {"items", json::array()}}, false},
      {write, "PUT", "/api/autonomy/item.create", {{"allowed", true}, {"note", ""}}, false},
      {all, "GET", "/api/export?format=json", {}, true},
      {all, "POST", "/api/import", {{"source", "x"}, {"items", json::array()}}, true},
      {all, "GET", "/api/autonomy", {}, true},
  };
  for (const Case& c : cases) {
    Reply r = as_key(c.token, c.method, c.path, c.body);
    const std::string what = c.method + " " + c.path + " " + r.text;
    if (c.allowed)
      // Where export and import are not served by this build, a 404 (not 403) still
      // shows that the key passed the permission check.
      EXPECT_NE(r.status, 403) << what;
    else
      EXPECT_EQ(r.status, 403) << what;
    // Needed beside the check above: 401 also differs from 403, so without this line an
    // unrecognised key would pass every allowed case.
    EXPECT_NE(r.status, 401) << what;
  }
  // The titles are matched whole, so the allowed capture "ideia da chave" is not counted here. The
  // refused one left nothing.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM items WHERE title = 'ideia'"), 0);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM items WHERE title = 'ideia da chave'"), 1);
  EXPECT_EQ(owner.read(item["id"])["title"], "Revisar contrato");
}

TEST_F(AgentsTest, KeysNeverManageKeysSignInOrTheAccount) {
  // The key holds every permission there is, so the refusals below don't depend on what it was
  // granted.
  const std::string token = make_key("tudo", perms("write", true, true, true))["token"];
  // The only key so far is the one just made. Its real id goes into the paths, so a refusal can't
  // be a 404 for an unknown key.
  const std::string id = owner.get("/api/agents").body["agents"][0]["id"];
  // Counted before the requests, since the owner's sign-in may have left challenges of its own.
  // The count is compared again at the end.
  const long long challenges = peek.scalar("SELECT count(*) FROM challenges");
  struct Case {
    std::string method, path;
    json body;
    std::string message;
  };
  const std::string admin = "Administração da conta exige autenticação humana.";
  // The account routes share one message. Changing the person's own profile is refused with
  // another, so each case carries the text it expects.
  const std::vector<Case> cases = {
      {"GET", "/api/agents", {}, admin},
      {"POST", "/api/agents", {{"name", "filha"}, {"permissions", perms("write")}}, admin},
      {"POST", "/api/agents/" + id + "/rotate", {}, admin},
      {"DELETE", "/api/agents/" + id, {}, admin},
      {"DELETE", "/api/agents/" + id + "/key", {}, admin},
      {"POST", "/api/auth/logout", {}, admin},
      {"POST", "/api/auth/challenges", {{"email", "keys@example.com"}}, admin},
      {"PATCH", "/api/me", {{"name", "Outro nome"}}, "Esta operação é restrita ao usuário."},
  };
  for (const Case& c : cases) {
    Reply r = as_key(token, c.method, c.path, c.body);
    EXPECT_EQ(r.status, 403) << c.method << " " << c.path << " " << r.text;
    EXPECT_EQ(r.body["error"], c.message) << c.method << " " << c.path;
  }
  // Exactly one key, unrevoked, shows that neither the creation nor either DELETE took effect
  // behind its 403.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM agents"), 1);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM agents WHERE revoked_at IS NOT NULL"), 0);
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM challenges"), challenges);
  // The person's session still works: the key's logout attempt ended nothing.
  EXPECT_EQ(owner.get("/api/agents").status, 200);
}

TEST_F(AgentsTest, AutonomyRulesListAllTenAndValidate) {
  Reply rules = owner.get("/api/autonomy");
  ASSERT_EQ(rules.status, 200);
  // The service lists the rules in this fixed order. Later checks rely on it by index: 1 is
  // item.create and 3 is item.complete.
  const std::vector<std::string> order = {
      "capture.create", "item.create",     "item.update",    "item.complete",   "item.delegate",
      "item.schedule",  "relation.create", "review.prepare", "review.complete", "export.read"};
  // ASSERT, because the loop below indexes the answer up to this size.
  ASSERT_EQ(rules.body["rules"].size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(rules.body["rules"][i]["operation"], order[i]);
    EXPECT_EQ(rules.body["rules"][i]["allowed"], false);
    EXPECT_EQ(rules.body["rules"][i]["note"], "");
  }
  allow("item.complete", true, "Só conclua o que eu pedir.");
  rules = owner.get("/api/autonomy");
  // Compares the whole object, so an extra member in the rule would fail the test as well.
  EXPECT_EQ(rules.body["rules"][3], json({{"operation", "item.complete"},
                                          {"allowed", true},
                                          {"note", "Só conclua o que eu pedir."}}));

  const std::string shape = "Informe allowed como booleano e note como texto.";
  struct Case {
    std::string op;
    json body;
    std::string message;
  };
  // The first case has a valid body, so only the operation's name can be at fault. The other three
  // name a real operation and break the shape: a text for the boolean, no note, and a number as
  // the note.
  const std::vector<Case> cases = {
      {"item.destroy", {{"allowed", true}, {"note", ""}}, "Operação desconhecida: item.destroy."},
      {"item.create", {{"allowed", "true"}, {"note", ""}}, shape},
      {"item.create", {{"allowed", true}}, shape},
      {"item.create", {{"allowed", true}, {"note", 3}}, shape},
  };
  for (const Case& c : cases) {
    Reply r = owner.put("/api/autonomy/" + c.op, c.body);
    EXPECT_EQ(r.status, 400) << c.op << " " << c.body.dump();
    EXPECT_EQ(r.body["error"], c.message);
  }
  // The refused bodies all tried to open item.create, and it is still closed.
  EXPECT_EQ(owner.get("/api/autonomy").body["rules"][1]["allowed"], false);
}

TEST_F(AgentsTest, AutonomyBindsAgentsButNeverThePerson) {
  // Write permission would let this key capture. What stops it is the capture.create rule, closed
  // until someone opens it, and the refusal names that operation.
  const std::string token = make_key("assistente", perms("write"))["token"];
  Reply blocked = as_key(token, "POST", "/api/captures", {{"text", "da chave"}});
  EXPECT_EQ(blocked.status, 403);
  EXPECT_NE(blocked.body["error"].get<std::string>().find("capture.create"), std::string::npos)
      << blocked.text;
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM items WHERE title = 'da chave'"), 0);
  // The person is never held by the rules.
  EXPECT_EQ(owner.post("/api/captures", {{"text", "da pessoa"}}).status, 200);

  allow("capture.create");
  allow("item.create");
  EXPECT_EQ(as_key(token, "POST", "/api/captures", {{"text", "da chave"}}).status, 200);
  Reply made = as_key(token, "POST", "/api/items", {{"type", "action"}, {"title", "Ligar"}});
  ASSERT_EQ(made.status, 200) << made.text;
  const std::string id = made.body["item"]["id"];
  // Kept for the PATCH cases below, which must carry the current revision to be refused for the
  // rule alone.
  const json revision = made.body["item"]["revision"];

  // Other operations stay closed, each named in its refusal.
  struct Case {
    std::string method, path;
    json body;
    std::string operation;
  };
  // The operation follows from what the request changes, not from its route: the same PATCH counts
  // as item.update for a title and as item.schedule for a due date, and a move to waiting counts
  // as item.delegate. The relation links the item to itself, yet the answer is still the closed
  // rule.
  const std::vector<Case> cases = {
      {"POST", "/api/items/" + id + "/complete", {{"note", ""}}, "item.complete"},
      {"PATCH", "/api/items/" + id, {{"title", "Ligar já"}, {"revision", revision}}, "item.update"},
      {"PATCH",
       "/api/items/" + id,
       {{"due_date", "2030-01-02"}, {"revision", revision}},
       "item.schedule"},
      {"POST", "/api/items/" + id + "/move", {{"to", "waiting"}}, "item.delegate"},
      {"POST",
       "/api/items/" + id + "/relations",
       {{"to_id", id}, {"kind", "related_to"}},
       "relation.create"},
      {"POST", "/api/reviews", {{"kind", "weekly"}}, "review.prepare"},
  };
  for (const Case& c : cases) {
    Reply r = as_key(token, c.method, c.path, c.body);
    EXPECT_EQ(r.status, 403) << c.method << " " << c.path << " " << r.text;
    EXPECT_NE(r.text.find(c.operation), std::string::npos) << r.text;
  }
  // Read back by the owner after the six refusals: status and title are as they were created.
  const json after = owner.read(id);
  EXPECT_EQ(after["status"], made.body["item"]["status"]);
  EXPECT_EQ(after["title"], "Ligar");
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM items WHERE type = 'review'"), 0);

  allow("item.complete");
  // The same token now completes the item, so a rule change holds from the next request on,
  // without a new key.
  EXPECT_EQ(as_key(token, "POST", "/api/items/" + id + "/complete", {{"note", ""}}).status, 200);
}

TEST_F(AgentsTest, RevokedRotatedAndDeletedKeysStopAtOnce) {
  const json a = make_key("revogada", perms("read"));
  const json b = make_key("rotacionada", perms("read"));
  const json c = make_key("apagada", perms("read"));
  // All three keys work first, so each 401 below is the effect of what was done to that key.
  for (const json* k : {&a, &b, &c})
    ASSERT_EQ(as_key((*k)["token"], "GET", "/api/items").status, 200);

  // DELETE on the agent itself revokes the key and keeps its row. DELETE on its /key path, used
  // for the third key, removes the row.
  ASSERT_EQ(owner.del("/api/agents/" + a["agent"]["id"].get<std::string>()).status, 200);
  EXPECT_EQ(as_key(a["token"], "GET", "/api/items").status, 401);
  // Revoking twice answers 404 the second time, and a revoked key can't be brought back by
  // rotating it.
  Reply again = owner.del("/api/agents/" + a["agent"]["id"].get<std::string>());
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body["error"], "Credencial não encontrada ou já revogada.");
  EXPECT_EQ(owner.post("/api/agents/" + a["agent"]["id"].get<std::string>() + "/rotate", {}).status,
            404);

  // Rotation replaces the secret and keeps the agent: the id stays, the old token stops and the
  // new one works.
  Reply rotated = owner.post("/api/agents/" + b["agent"]["id"].get<std::string>() + "/rotate", {});
  ASSERT_EQ(rotated.status, 200) << rotated.text;
  EXPECT_NE(rotated.body["token"], b["token"]);
  EXPECT_EQ(rotated.body["agent"]["id"], b["agent"]["id"]);
  EXPECT_EQ(as_key(b["token"], "GET", "/api/items").status, 401);
  EXPECT_EQ(as_key(rotated.body["token"], "GET", "/api/items").status, 200);

  ASSERT_EQ(owner.del("/api/agents/" + c["agent"]["id"].get<std::string>() + "/key").status, 200);
  EXPECT_EQ(as_key(c["token"], "GET", "/api/items").status, 401);

  const json agents = owner.get("/api/agents").body["agents"];
  ASSERT_EQ(agents.size(), 2u);  // the deleted key is gone, the revoked one stays
  // Found by id: keys made in the same millisecond are listed in either order.
  const auto listed = [&](const json& key) {
    for (const json& agent : agents)
      if (agent["id"] == key["agent"]["id"]) return agent;
    // Null when no listed agent has the id.
    return json();
  };
  EXPECT_FALSE(listed(a)["revoked_at"].is_null());
  // Checked before the next line, because reading a missing member of this temporary object also
  // yields null: without it, an agent that wasn't listed would look like an unrevoked one.
  EXPECT_TRUE(listed(b).contains("revoked_at"));
  EXPECT_TRUE(listed(b)["revoked_at"].is_null());
  // Made-up and malformed credentials are refused alike.
  EXPECT_EQ(as_key("orv_" + std::string(64, '0'), "GET", "/api/items").status, 401);
  // This one lacks the shape of a key, while the one above has the right shape but matches no
  // stored key.
  EXPECT_EQ(as_key("nonsense", "GET", "/api/items").status, 401);
}

TEST_F(AgentsTest, HistoryNamesTheKeyAndAccountsStayApart) {
  allow_everything();
  const std::string token = make_key("Robô de triagem", perms("write"))["token"];
  Reply made = as_key(token, "POST", "/api/items", {{"type", "action"}, {"title", "Da chave"}});
  ASSERT_EQ(made.status, 200) << made.text;
  const std::string id = made.body["item"]["id"];
  ASSERT_EQ(as_key(token, "POST", "/api/items/" + id + "/complete", {{"note", "feito"}}).status,
            200);
  // Every event of the item carries the key's name when both counts are equal. The next check
  // rules out 0 = 0: creating and completing leave at least two events.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM events WHERE item_id = '" + id + "'"),
            peek.scalar("SELECT count(*) FROM events WHERE item_id = '" + id +
                        "' AND actor = 'Robô de triagem'"));
  EXPECT_GE(peek.scalar("SELECT count(*) FROM events WHERE item_id = '" + id + "'"), 2);
  // A change by the person is still the person's.
  owner.create({{"type", "action"}, {"title", "Da pessoa"}});
  // The person's new item added no event under the key's name: all of the key's events still
  // belong to its own item.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM events WHERE actor = 'Robô de triagem'"),
            peek.scalar("SELECT count(*) FROM events WHERE item_id = '" + id + "'"));

  // Another account's key sees none of this account and cannot claim it.
  Session other(service);
  other.sign_in("other@example.com", "en");
  const std::string stranger =
      other.post("/api/agents", {{"name", "alheia"}, {"permissions", perms("write")}})
          .body["token"];
  // Closed items are included because the item was completed above. Without that, an empty list
  // could merely mean that done items are hidden.
  Reply list = as_key(stranger, "GET", "/api/items?include_closed=1");
  ASSERT_EQ(list.status, 200);
  EXPECT_TRUE(list.body["items"].empty()) << list.text;
  // 404 rather than 403, so the answer doesn't tell the stranger that the item exists.
  EXPECT_EQ(as_key(stranger, "GET", "/api/items/" + id).status, 404);
  Session claiming(service);
  // Sent by hand because as_key adds only the Authorization header. The account header names the
  // owner's account while the key belongs to another, and the mismatch is refused instead of one
  // of the two winning.
  Reply claimed = claiming.get("/api/items", {{"Authorization", "Bearer " + stranger},
                                              {"X-Orvane-Account", owner.account_id}});
  EXPECT_EQ(claimed.status, 401);
  EXPECT_EQ(claimed.body["error"], "A credencial pertence a outra conta.");
}

}  // namespace

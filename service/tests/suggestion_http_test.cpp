// The day closing's suggestion against the real service: the local draft from the
// day's facts, and with a model configured, a loopback stand-in of a chat-completions
// endpoint that answers, fails, answers nonsense or is too slow.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "day_kit.h"
#include "model_standin.h"

using namespace orvane::test;

namespace {

constexpr const char* kNoon = "2025-03-10T15:00:00.000Z";

// The four texts of a closing, as a model wraps them.
std::string closing_answer() {
  const json texts = {{"avancou", "- Relatório enviado ao cliente"},
                      {"decisao", "- Adiar a viagem"},
                      {"pendentes", "- Planejar a viagem"},
                      {"amanha", "- Ligar para Ana"}};
  return "```json\n" + texts.dump() + "\n```";
}

// The day the facts come from: one completed, one logged, one open focus, one set for
// tomorrow, two captures.
json prepare_day(Session& s) {
  json report = s.create({{"type", "action"}, {"title", "Relatório enviado"}});
  EXPECT_EQ(s.post("/api/items/" + id_of(report) + "/complete", {{"note", ""}}).status, 200);
  EXPECT_EQ(s.post("/api/today/worklog", {{"text", "Consertei a impressora"}}).status, 200);
  s.create({{"type", "action"}, {"title", "Planejar a viagem"}, {"focus_date", "2025-03-10"}});
  s.create({{"type", "action"}, {"title", "Ligar para Ana"}, {"focus_date", "2025-03-11"}});
  s.create({{"type", "capture"}, {"title", "Ideia 1"}});
  s.create({{"type", "capture"}, {"title", "Ideia 2"}});
  Reply r = s.post("/api/reviews", {{"kind", "daily_close"}});
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body["item"];
}

json suggest(Session& s, const json& review, json draft = json::object()) {
  Reply r = s.post("/api/reviews/" + id_of(review) + "/suggest", {{"draft", draft}});
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body["suggestion"];
}

TEST(ClosingSuggestion, LocalDraftFromTheDaysFacts) {
  ServiceProcess service(at_instant(kNoon));
  Session s(service);
  sign_in_at(s, "local@example.com", "America/Sao_Paulo");
  const json closing = prepare_day(s);
  const json draft = {{"avancou", "Fechei a proposta."},
                      {"decisao", ""},
                      {"pendentes", "- Planejar a viagem"},
                      {"amanha", ""}};
  const json got = suggest(s, closing, draft);
  EXPECT_EQ(got["source"], "local");
  EXPECT_FALSE(got.contains("model"));
  EXPECT_FALSE(got.contains("note"));  // no model configured: nothing failed
  EXPECT_EQ(got["avancou"], "Fechei a proposta.\n- Relatório enviado\n- Consertei a impressora");
  // What the draft already says is not repeated.
  EXPECT_EQ(got["pendentes"],
            "- Planejar a viagem\n- 2 captura(s) na Inbox aguardando processamento.");
  EXPECT_EQ(got["amanha"], "- Ligar para Ana");
  EXPECT_EQ(got["decisao"], "");
  // Nothing was saved.
  EXPECT_EQ(s.read(id_of(closing))["content"], "");

  // Only the day closing has suggestions.
  Reply weekly = s.post("/api/reviews", {{"kind", "weekly"}});
  Reply refused = s.post("/api/reviews/" + id_of(weekly.body["item"]) + "/suggest", json::object());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"], "Sugestão disponível apenas para o fechamento do dia.");
}

TEST(ClosingSuggestion, TheModelWritesItFromTheSameFacts) {
  ModelStandIn model(ModelStandIn::Mode::Answer, closing_answer());
  ServiceProcess service(at_instant(kNoon, model.service_args(), {"ORVANE_AI_KEY=test-key"}));
  Session s(service);
  sign_in_at(s, "model@example.com", "America/Sao_Paulo");
  const json closing = prepare_day(s);
  const json got = suggest(s, closing, {{"avancou", "Fechei a proposta."}});
  EXPECT_EQ(got["source"], "ai");
  EXPECT_EQ(got["model"], "stand-in-model");
  EXPECT_EQ(got["avancou"], "- Relatório enviado ao cliente");
  EXPECT_EQ(got["decisao"], "- Adiar a viagem");
  EXPECT_EQ(got["pendentes"], "- Planejar a viagem");
  EXPECT_EQ(got["amanha"], "- Ligar para Ana");

  // The key travels as a bearer token; the facts and the draft are in the question.
  EXPECT_EQ(model.authorization(), "Bearer test-key");
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["model"], "stand-in-model");
  const json facts = json::parse(requests[0]["messages"][1]["content"].get<std::string>());
  EXPECT_EQ(facts["completed"], json({"Relatório enviado"}));
  EXPECT_EQ(facts["unplanned_work"], json({"Consertei a impressora"}));
  EXPECT_EQ(facts["still_open"], json({"Planejar a viagem"}));
  EXPECT_EQ(facts["set_for_tomorrow"], json({"Ligar para Ana"}));
  EXPECT_EQ(facts["captures_waiting"], 2);
  EXPECT_EQ(facts["draft"]["avancou"], "Fechei a proposta.");
  EXPECT_NE(requests[0]["messages"][0]["content"].get<std::string>().find("Brazilian Portuguese"),
            std::string::npos);
}

TEST(ClosingSuggestion, AnyFailureOfTheModelFallsBackToTheLocalDraft) {
  for (auto mode :
       {ModelStandIn::Mode::Fail, ModelStandIn::Mode::Nonsense, ModelStandIn::Mode::Slow}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ModelStandIn model(mode, closing_answer());
    ServiceProcess service(at_instant(kNoon, model.service_args()));
    Session s(service);
    sign_in_at(s, "fallback@example.com", "America/Sao_Paulo");
    const json closing = prepare_day(s);
    const auto start = std::chrono::steady_clock::now();
    const json got = suggest(s, closing);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got["source"], "local");
    EXPECT_FALSE(got.contains("model"));
    EXPECT_EQ(got["note"],
              "A IA não respondeu agora; este rascunho foi montado com os dados do dia.");
    EXPECT_EQ(got["avancou"], "- Relatório enviado\n- Consertei a impressora");
    EXPECT_EQ(model.requests().size(), 1u);
    // The slow model is given up on at the deadline (600 ms), not waited for (3 s).
    EXPECT_LT(took, std::chrono::milliseconds(2500));
  }
}

// A model that never answers does not hold up the writes of others meanwhile.
TEST(ClosingSuggestion, WaitingForTheModelBlocksNoWrites) {
  ModelStandIn model(ModelStandIn::Mode::Slow, closing_answer());
  ServiceProcess service(at_instant(kNoon, model.service_args(2500)));
  Session s(service);
  sign_in_at(s, "parallel@example.com", "America/Sao_Paulo");
  const json closing = prepare_day(s);
  std::thread asking([&] { suggest(s, closing); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  Session writer(service);
  writer.cookie = s.cookie;
  writer.account_id = s.account_id;
  writer.create({{"type", "capture"}, {"title", "Written while the model thinks"}});
  const auto took = std::chrono::steady_clock::now() - start;
  asking.join();
  // Well before the model's deadline (2.5 s), which a write waiting on it would take.
  EXPECT_LT(took, std::chrono::milliseconds(1500));
}

}  // namespace

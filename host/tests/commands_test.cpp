/*
 * Drives the command dispatcher with test bodies plugged into its context, so that name matching,
 * argument checks, threading and answers can be observed without a live connection or menu. A test
 * dispatches a call together with a Reply, and the Reply pushes its outcome into a locked
 * collector that the test reads. set_locale has to answer on the calling thread, while api_request
 * and save_text run on worker threads, so their results are waited for. The closing tests check
 * Reply and SharedState by themselves.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/native_api.h"
#include "lib/commands.h"
#include "lib/invocation.h"
#include "lib/shared_state.h"

namespace orvane::host {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Collects the answers a Reply delivers, from whichever thread.
class Answers {
 public:
  // The callback keeps a bare pointer to this collector, so the collector must outlive every Reply
  // made from it, including copies held by worker threads. Tests that queue work wait for the full
  // number of answers before they end.
  Reply reply() {
    return Reply([this](Reply::Outcome outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(std::move(outcome));
      // Notified with the mutex still held: a waiter cannot return, and so cannot destroy the
      // condition variable, while this call is running.
      changed_.notify_all();
    });
  }
  // Returns a copy of the outcomes, in order of arrival. After ten seconds it gives up and returns
  // what is there, possibly fewer than count, so a test that depends on the number asserts on the
  // size.
  std::vector<Reply::Outcome> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return outcomes_.size() >= count; });
    return outcomes_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return outcomes_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reply::Outcome> outcomes_;
};

// The hooks capture this, so a Harness has to stay where it was constructed.
struct Harness {
  std::vector<std::string> locales;
  // Null unless a test fills it, and null is the state in which api_request is rejected as not
  // ready.
  std::shared_ptr<NativeApi> api;  // the bodies below never touch it
  CommandContext context;
  // Declared last and therefore destroyed first, before the context, api and locales that the
  // hooks reach.
  CommandWorkers workers;  // the program's own threads

  Harness() {
    context.native_api = [this] { return api; };
    context.set_locale = [this](std::string_view locale) -> std::expected<void, std::string> {
      // Recorded before the check, so locales lists every call that reached the hook, including
      // the "xx" one that fails.
      locales.emplace_back(locale);
      if (locale == "xx") return std::unexpected(std::string("Invalid language."));
      return {};
    };
    // Tests assign api_request and save_text after this call, so they count on the bodies being
    // read from the context at dispatch or later.
    workers.attach(context);
  }
};

Invocation call(std::string name, json args = json::object()) {
  return {std::move(name), std::move(args), "main"};
}

// The argument is valid for set_locale in every round, which leaves the name as the only ground
// for not_handled. The empty locales list then shows that no near miss reached the hook.
TEST(Dispatcher, MatchesNamesExactly) {
  Harness h;
  for (const char* name :
       {"Set_locale", "SET_LOCALE", "set_locale ", " set_locale", "setLocale", "Api_request",
        "API_REQUEST", "save_Text", "save-text", "", "plugin:event|listen"}) {
    // Declared ahead of the Reply because an unhandled call still drops its Reply, and a dropped
    // Reply answers into this collector.
    Answers answers;
    EXPECT_EQ(dispatch_command(call(name, {{"locale", "en"}}), answers.reply(), h.context),
              Dispatch::not_handled)
        << name;
  }
  EXPECT_TRUE(h.locales.empty());
}

TEST(Dispatcher, SetLocaleRunsInlineAndAnswersNull) {
  Harness h;
  Answers answers;
  EXPECT_EQ(dispatch_command(call("set_locale", {{"locale", "pt-BR"}}), answers.reply(), h.context),
            Dispatch::handled);
  // Synchronous: answered before the dispatcher returned.
  ASSERT_EQ(answers.size(), 1u);
  auto outcome = answers.wait_for(1)[0];
  ASSERT_TRUE(outcome.has_value());
  // The hook has no value to return, so success is carried as JSON null.
  EXPECT_TRUE(outcome->is_null());
  EXPECT_EQ(h.locales, std::vector<std::string>{"pt-BR"});
}

TEST(Dispatcher, SetLocaleFailureRejectsWithItsMessage) {
  Harness h;
  Answers answers;
  dispatch_command(call("set_locale", {{"locale", "xx"}}), answers.reply(), h.context);
  auto outcome = answers.wait_for(1)[0];
  ASSERT_FALSE(outcome.has_value());
  // The hook's own text must arrive unchanged, with no prefix from the dispatcher.
  EXPECT_EQ(outcome.error(), "Invalid language.");
}

TEST(Dispatcher, SetLocaleArgumentErrorsLeaveTheMenuAlone) {
  Harness h;
  // Missing, number, null, miscased key and array: none of them offers a string under the exact
  // key "locale", so a single message covers all five.
  for (json args : {json::object(), json{{"locale", 5}}, json{{"locale", nullptr}},
                    json{{"Locale", "en"}}, json{{"locale", json::array({"en"})}}}) {
    Answers answers;
    dispatch_command(call("set_locale", args), answers.reply(), h.context);
    auto outcome = answers.wait_for(1)[0];
    ASSERT_FALSE(outcome.has_value()) << args.dump();
    EXPECT_EQ(outcome.error(), argument_error("set_locale", "locale", "a string"));
  }
  EXPECT_TRUE(h.locales.empty());
}

TEST(Dispatcher, ApiRequestAndSaveTextReturnAtOnceAndRunOnAFixedSetOfThreads) {
  Harness h;
  // A non-null pointer that owns nothing. It gets past the not-ready check, its deleter does
  // nothing, and it must never be dereferenced.
  h.api = std::shared_ptr<NativeApi>(reinterpret_cast<NativeApi*>(0x1), [](NativeApi*) {});
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> waiting{0};
  auto block = [&] {
    // Raised before blocking and never lowered, so it counts the bodies that have started. It is 3
    // while they are held and climbs to 24 after the release.
    ++waiting;
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return released; });
  };
  h.context.api_request = [&](std::string_view window, const std::shared_ptr<NativeApi>&,
                              const json& request) -> std::expected<json, std::string> {
    block();
    return json{
        {"status", 200}, {"window", std::string(window)}, {"path", request.value("path", "")}};
  };
  // Saves answer with a string and exchanges with an object, which is how the mixed results are
  // told apart below. The text "abc" has three characters, so call 1 answers "f1.md:3".
  h.context.save_text =
      [&](std::string_view, const std::string& text,
          const std::string& filename) -> std::expected<std::string, std::string> {
    block();
    return filename + ":" + std::to_string(text.size());
  };

  constexpr int in_flight = 24;
  Answers answers;
  for (int i = 0; i < in_flight; ++i) {
    // Even numbers become exchanges and odd ones saves, so 24 calls give 12 of each.
    auto invocation =
        i % 2 ? call("save_text", {{"text", "abc"}, {"filename", "f" + std::to_string(i) + ".md"}})
              : call("api_request", {{"request", {{"path", "/api/x" + std::to_string(i)}}}});
    EXPECT_EQ(dispatch_command(invocation, answers.reply(), h.context), Dispatch::handled);
  }
  // Reaching this line already shows that the bodies do not run inline: the first would have
  // blocked this thread, and released is only set further down.
  EXPECT_EQ(answers.size(), 0u);
  // One exchange and two file writes run while the rest wait their turn: however many calls
  // arrive, no more threads are started, and a stuck exchange does not hold up saving files.
  for (int i = 0; i < 1000 && waiting < 3; ++i) std::this_thread::sleep_for(5ms);
  // The loop above stops as soon as three bodies have started. This pause gives a fourth the time
  // to show up, so that the check for exactly 3 means something.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(waiting.load(), 3);
  EXPECT_EQ(answers.size(), 0u);
  {
    // Set under the mutex so that a body which has just found released false cannot miss the
    // notification before it goes to sleep.
    std::lock_guard lock(mutex);
    released = true;
  }
  cv.notify_all();
  auto outcomes = answers.wait_for(in_flight);
  ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(in_flight));
  int api = 0, saves = 0;
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome.has_value());
    if (outcome->is_object()) {
      ++api;
      EXPECT_EQ((*outcome)["window"], "main");
    } else {
      ++saves;
      EXPECT_TRUE(outcome->get<std::string>().ends_with(".md:3"));
    }
  }
  EXPECT_EQ(api, in_flight / 2);
  EXPECT_EQ(saves, in_flight / 2);
}

// Each exchange notes its path as it starts, and the notes must match the dispatch order exactly.
// That holds only while exchanges run one at a time and in queue order.
TEST(Dispatcher, ExchangesStartInTheOrderTheyWereDispatched) {
  Harness h;
  h.api = std::shared_ptr<NativeApi>(reinterpret_cast<NativeApi*>(0x1), [](NativeApi*) {});
  std::mutex mutex;
  std::vector<std::string> started;
  h.context.api_request = [&](std::string_view, const std::shared_ptr<NativeApi>&,
                              const json& request) -> std::expected<json, std::string> {
    std::lock_guard lock(mutex);
    started.push_back(request.value("path", ""));
    return json{{"status", 200}};
  };
  h.context.save_text = [](std::string_view, const std::string&, const std::string& filename) {
    return std::expected<std::string, std::string>(filename);
  };
  constexpr int calls = 200;
  std::vector<std::string> dispatched;
  Answers answers;
  for (int i = 0; i < calls; ++i) {
    dispatched.push_back("/api/n" + std::to_string(i));
    dispatch_command(call("api_request", {{"request", {{"path", dispatched.back()}}}}),
                     answers.reply(), h.context);
    // Saving files in between takes other threads and changes nothing in the order.
    if (i % 7 == 0)
      dispatch_command(call("save_text", {{"text", "x"}, {"filename", "x.md"}}), answers.reply(),
                       h.context);
  }
  // Saves are sent for i = 0, 7, ..., 196, which is 29 calls, and (200 + 6) / 7 gives the same 29
  // in integer division. With the 200 exchanges, 229 answers are awaited, and an exchange adds to
  // started before it answers.
  answers.wait_for(calls + (calls + 6) / 7);
  std::lock_guard lock(mutex);
  EXPECT_EQ(started, dispatched);
}

TEST(Dispatcher, RejectsApiRequestBeforeTheConnectionExists) {
  Harness h;
  Answers answers;
  // Handled means only that the name matched. The failure itself travels through the Reply.
  EXPECT_EQ(
      dispatch_command(call("api_request", {{"request", {{"path", "/api/me"}, {"method", "GET"}}}}),
                       answers.reply(), h.context),
      Dispatch::handled);
  auto outcome = answers.wait_for(1)[0];
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "The Orvane connection is not ready.");
}

TEST(Dispatcher, OwnTextsForMalformedCalls) {
  EXPECT_EQ(argument_error("set_locale", "locale", "a string"),
            "The argument \"locale\" of set_locale must be a string.");
  EXPECT_EQ(arguments_not_an_object("save_text"), "The arguments of save_text must be an object.");
  EXPECT_EQ(unknown_command_error("nope"), "Unknown command \"nope\".");
  // Each object record has a single flaw, so the expected message does not depend on the order in
  // which the parser checks the fields.
  const std::pair<json, std::string> records[] = {
      {json("GET /api/me"), "The API request must be an object."},
      {json{{"method", "GET"}}, "The API request has no \"path\"."},
      {json{{"path", 5}, {"method", "GET"}}, "The API request needs \"path\" as a string."},
      {json{{"path", "/api/me"}}, "The API request has no \"method\"."},
      {json{{"path", "/api/me"}, {"method", "GET"}, {"headers", {{"Accept", 1}}}},
       "The API request needs \"headers\" as an object of strings."},
      {json{{"path", "/api/me"}, {"method", "GET"}, {"body", 1}},
       "The API request needs \"body\" as a string or null."},
  };
  for (const auto& [record, message] : records) {
    auto parsed = parse_api_request(record);
    ASSERT_FALSE(parsed.has_value()) << record.dump();
    EXPECT_EQ(parsed.error(), message);
  }
}

TEST(Dispatcher, SaveTextArgumentsAreCheckedBeforeTheBodyRuns) {
  Harness h;
  // Atomic because save_text bodies run on worker threads.
  std::atomic<int> calls{0};
  h.context.save_text = [&](std::string_view, const std::string&, const std::string&) {
    ++calls;
    return std::expected<std::string, std::string>("x");
  };
  const std::pair<json, std::string> cases[] = {
      {json{{"filename", "a.md"}}, argument_error("save_text", "text", "a string")},
      {json{{"text", 1}, {"filename", "a.md"}}, argument_error("save_text", "text", "a string")},
      {json{{"text", "a"}}, argument_error("save_text", "filename", "a string")},
      {json{{"text", "a"}, {"filename", false}},
       argument_error("save_text", "filename", "a string")},
  };
  for (const auto& [args, message] : cases) {
    Answers answers;
    dispatch_command(call("save_text", args), answers.reply(), h.context);
    auto outcome = answers.wait_for(1)[0];
    ASSERT_FALSE(outcome.has_value()) << args.dump();
    EXPECT_EQ(outcome.error(), message);
  }
  EXPECT_EQ(calls.load(), 0);
}

TEST(Dispatcher, ApiRequestWithABadRecordRejectsWithTheParserMessage) {
  Harness h;
  // The real bodies are installed with a folder lookup that fails. The made-up connection pointer
  // below is enough, because a bad record has to be refused before the connection is used.
  use_real_command_bodies(h.context, [] {
    return std::expected<std::filesystem::path, std::string>(
        std::unexpected(std::string("no folder")));
  });
  h.api = std::shared_ptr<NativeApi>(reinterpret_cast<NativeApi*>(0x1), [](NativeApi*) {});
  for (json args :
       {json::object(), json{{"request", "GET /api/me"}}, json{{"request", {{"path", 5}}}}}) {
    // A missing request is expected to be treated like JSON null, so the empty object is compared
    // with what the parser says about null.
    auto expected = parse_api_request(args.contains("request") ? args["request"] : json(nullptr));
    ASSERT_FALSE(expected.has_value()) << args.dump();
    Answers answers;
    dispatch_command(call("api_request", args), answers.reply(), h.context);
    auto outcome = answers.wait_for(1)[0];
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), expected.error());
  }
}

// Copies of a Reply share one answer: the copy resolves with 1, and the later reject on the
// original is ignored. The second block lets a Reply go out of scope unused, which must still
// deliver an error. Two outcomes in total show that neither block answered twice.
TEST(Reply, FirstAnswerWinsAndADroppedReplyStillAnswers) {
  Answers answers;
  {
    Reply reply = answers.reply();
    Reply copy = reply;
    copy.resolve(1);
    reply.reject("late");
  }
  { Reply forgotten = answers.reply(); }
  auto outcomes = answers.wait_for(2);
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0].has_value());
  EXPECT_EQ(*outcomes[0], 1);
  ASSERT_FALSE(outcomes[1].has_value());
  EXPECT_EQ(outcomes[1].error(), "The command ended without an answer.");
}

// Objects are keyed by type, one for each. A second int is refused with false and the stored 1
// stays, while a string has a place of its own; asking for a type that was not stored gives null.
TEST(SharedState, TheFirstObjectOfATypeStays) {
  SharedState state;
  EXPECT_EQ(state.get<int>(), nullptr);
  EXPECT_TRUE(state.manage(std::make_shared<int>(1)));
  EXPECT_FALSE(state.manage(std::make_shared<int>(2)));
  EXPECT_EQ(*state.get<int>(), 1);
  EXPECT_TRUE(state.manage(std::make_shared<std::string>("x")));
  EXPECT_EQ(*state.get<std::string>(), "x");
}

}  // namespace
}  // namespace orvane::host

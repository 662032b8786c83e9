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
#include "lib/workers.h"

namespace orvane::host {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Collects the answers a Reply delivers, from whichever thread.
class Answers {
 public:
  Reply reply() {
    return Reply([this](Reply::Outcome outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(std::move(outcome));
      changed_.notify_all();
    });
  }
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

struct Harness {
  std::vector<std::string> locales;
  std::shared_ptr<NativeApi> api;  // the bodies below never touch it
  CommandContext context;

  Harness() {
    context.native_api = [this] { return api; };
    context.set_locale = [this](std::string_view locale) -> std::expected<void, std::string> {
      locales.emplace_back(locale);
      if (locale == "xx") return std::unexpected(std::string("Invalid language."));
      return {};
    };
    context.spawn = [](std::function<void()> task) { run_detached(std::move(task)); };
  }
};

Invocation call(std::string name, json args = json::object()) { return {std::move(name), std::move(args), "main"}; }

TEST(Dispatcher, MatchesNamesExactly) {
  Harness h;
  for (const char* name : {"Set_locale", "SET_LOCALE", "set_locale ", " set_locale", "setLocale", "Api_request",
                           "API_REQUEST", "save_Text", "save-text", "", "plugin:event|listen"}) {
    Answers answers;
    EXPECT_EQ(dispatch_command(call(name, {{"locale", "en"}}), answers.reply(), h.context), Dispatch::not_handled)
        << name;
  }
  EXPECT_TRUE(h.locales.empty());
}

TEST(Dispatcher, SetLocaleRunsInlineAndAnswersNull) {
  Harness h;
  Answers answers;
  EXPECT_EQ(dispatch_command(call("set_locale", {{"locale", "pt-BR"}}), answers.reply(), h.context), Dispatch::handled);
  // Synchronous: answered before the dispatcher returned.
  ASSERT_EQ(answers.size(), 1u);
  auto outcome = answers.wait_for(1)[0];
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->is_null());
  EXPECT_EQ(h.locales, std::vector<std::string>{"pt-BR"});
}

TEST(Dispatcher, SetLocaleFailureRejectsWithItsMessage) {
  Harness h;
  Answers answers;
  dispatch_command(call("set_locale", {{"locale", "xx"}}), answers.reply(), h.context);
  auto outcome = answers.wait_for(1)[0];
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "Invalid language.");
}

TEST(Dispatcher, SetLocaleArgumentErrorsLeaveTheMenuAlone) {
  Harness h;
  for (json args : {json::object(), json{{"locale", 5}}, json{{"locale", nullptr}}, json{{"Locale", "en"}},
                    json{{"locale", json::array({"en"})}}}) {
    Answers answers;
    dispatch_command(call("set_locale", args), answers.reply(), h.context);
    auto outcome = answers.wait_for(1)[0];
    ASSERT_FALSE(outcome.has_value()) << args.dump();
    EXPECT_EQ(outcome.error(), argument_error("set_locale", "locale", "a string"));
  }
  EXPECT_TRUE(h.locales.empty());
}

TEST(Dispatcher, ApiRequestAndSaveTextReturnAtOnceAndManyRunTogether) {
  Harness h;
  h.api = std::shared_ptr<NativeApi>(reinterpret_cast<NativeApi*>(0x1), [](NativeApi*) {});
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> waiting{0};
  auto block = [&] {
    ++waiting;
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return released; });
  };
  h.context.api_request = [&](std::string_view window, const std::shared_ptr<NativeApi>&,
                              const json& request) -> std::expected<json, std::string> {
    block();
    return json{{"status", 200}, {"window", std::string(window)}, {"path", request.value("path", "")}};
  };
  h.context.save_text = [&](std::string_view, const std::string& text,
                            const std::string& filename) -> std::expected<std::string, std::string> {
    block();
    return filename + ":" + std::to_string(text.size());
  };

  constexpr int in_flight = 24;
  Answers answers;
  for (int i = 0; i < in_flight; ++i) {
    auto invocation = i % 2 ? call("save_text", {{"text", "abc"}, {"filename", "f" + std::to_string(i) + ".md"}})
                            : call("api_request", {{"request", {{"path", "/api/x" + std::to_string(i)}}}});
    EXPECT_EQ(dispatch_command(invocation, answers.reply(), h.context), Dispatch::handled);
  }
  EXPECT_EQ(answers.size(), 0u);
  // Every body is blocked at once: none waits for another to finish.
  for (int i = 0; i < 1000 && waiting < in_flight; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(waiting.load(), in_flight);
  {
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

TEST(Dispatcher, SaveTextArgumentsAreCheckedBeforeTheBodyRuns) {
  Harness h;
  std::atomic<int> calls{0};
  h.context.save_text = [&](std::string_view, const std::string&, const std::string&) {
    ++calls;
    return std::expected<std::string, std::string>("x");
  };
  const std::pair<json, std::string> cases[] = {
      {json{{"filename", "a.md"}}, argument_error("save_text", "text", "a string")},
      {json{{"text", 1}, {"filename", "a.md"}}, argument_error("save_text", "text", "a string")},
      {json{{"text", "a"}}, argument_error("save_text", "filename", "a string")},
      {json{{"text", "a"}, {"filename", false}}, argument_error("save_text", "filename", "a string")},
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
  use_real_command_bodies(h.context);
  h.api = std::shared_ptr<NativeApi>(reinterpret_cast<NativeApi*>(0x1), [](NativeApi*) {});
  for (json args : {json::object(), json{{"request", "GET /api/me"}}, json{{"request", {{"path", 5}}}}}) {
    auto expected = parse_api_request(args.contains("request") ? args["request"] : json(nullptr));
    ASSERT_FALSE(expected.has_value()) << args.dump();
    Answers answers;
    dispatch_command(call("api_request", args), answers.reply(), h.context);
    auto outcome = answers.wait_for(1)[0];
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), expected.error());
  }
}

TEST(Reply, FirstAnswerWinsAndADroppedReplyStillAnswers) {
  Answers answers;
  {
    Reply reply = answers.reply();
    Reply copy = reply;
    copy.resolve(1);
    reply.reject("late");
  }
  {
    Reply forgotten = answers.reply();
  }
  auto outcomes = answers.wait_for(2);
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0].has_value());
  EXPECT_EQ(*outcomes[0], 1);
  ASSERT_FALSE(outcomes[1].has_value());
  EXPECT_EQ(outcomes[1].error(), "The command ended without an answer.");
}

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

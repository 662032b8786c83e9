#pragma once
// One call of the page's bridge and the one answer it gets.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::host {

struct Invocation {
  std::string command;
  nlohmann::ordered_json args;  // always an object
  std::string window_label;     // the calling window
};

// The answer to one invoke. Copies share it; the first answer wins, later ones are dropped.
// Safe to answer from any thread: the sink given by the window shell moves it to the main thread.
// If every copy is dropped unanswered, the invoke is rejected so the page never waits forever.
class Reply {
 public:
  using Outcome = std::expected<nlohmann::ordered_json, std::string>;
  using Sink = std::function<void(Outcome)>;

  explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(nlohmann::ordered_json value) const { state_->answer(std::move(value)); }
  void reject(std::string message) const { state_->answer(std::unexpected(std::move(message))); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    ~State() {
      if (!answered.exchange(true))
        sink(std::unexpected(std::string("The command ended without an answer.")));
    }
    void answer(Outcome outcome) {
      if (answered.exchange(true)) return;
      sink(std::move(outcome));
    }
    Sink sink;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

// The host's own texts for malformed calls.
inline constexpr std::string_view kConnectionNotReady = "The Orvane connection is not ready.";
// `expected` reads as the end of a sentence: "a string".
std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view expected);
std::string arguments_not_an_object(std::string_view command);
std::string unknown_command_error(std::string_view command);

}  // namespace orvane::host

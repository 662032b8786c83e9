/*
 * Runs a small HTTP server on a loopback port that plays a chat endpoint for the service under
 * test. A test picks a mode and an answer, starts the service with the arguments built here, then
 * reads back the recorded requests and authorization header. Handlers run on the server's threads
 * while the test calls from its own, so the mode and stop flag are atomic and the records sit
 * behind a mutex.
 */
#pragma once
// A loopback stand-in of a chat-completions endpoint: it answers with a given text,
// fails, answers nonsense or is too slow, and keeps what it was asked.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service_process.h"

namespace orvane::test {

// Speaks the chat-completions protocol on a loopback port.
class ModelStandIn {
 public:
  enum class Mode { Answer, Fail, Nonsense, Slow };
  ModelStandIn(Mode mode, std::string answer) : mode_(mode), answer_(std::move(answer)) {
    server_.Post(
        "/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
          {
            // Held only while recording, so a slow reply does not block a test reading the
            // requests.
            std::lock_guard lock(mutex_);
            // With exceptions off, a malformed body is stored as a discarded value instead of
            // throwing inside the handler.
            requests_.push_back(json::parse(req.body, nullptr, false));
            authorization_ = req.get_header_value("Authorization");
          }
          switch (mode_.load()) {
            case Mode::Fail:
              res.status = 500;
              res.set_content(R"({"error":{"message":"overloaded"}})", "application/json");
              return;
            case Mode::Nonsense:
              // The envelope is valid; only the content is prose.
              res.set_content(
                  json{{"choices",
                        {{{"message",
                           {{"role", "assistant"}, {"content", "Sure! Here is your day."}}}}}}}
                      .dump(),
                  "application/json");
              return;
            case Mode::Slow:
              // Waits up to 60 x 50 ms = 3 s, well past the default 600 ms timeout, then answers
              // normally.
              for (int i = 0; i < 60 && !stopping_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
              [[fallthrough]];
            case Mode::Answer:
              res.set_content(json{{"id", "chatcmpl-1"},
                                   {"object", "chat.completion"},
                                   {"choices",
                                    {{{"index", 0},
                                      {"finish_reason", "stop"},
                                      {"message", {{"role", "assistant"}, {"content", answer_}}}}}}}
                                  .dump(),
                              "application/json");
              return;
          }
        });
    // Binding before the thread starts means the port is known once the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ModelStandIn() {
    // Set before stopping, so a handler in its slow wait leaves early and the join is short.
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  void set_mode(Mode mode) { mode_ = mode; }
  std::vector<std::string> service_args(int timeout_ms = 600) const {
    return {"--ai-url",        "http://127.0.0.1:" + std::to_string(port_) + "/v1/chat/completions",
            "--ai-model",      "stand-in-model",
            "--ai-timeout-ms", std::to_string(timeout_ms)};
  }
  std::vector<json> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string authorization() {
    std::lock_guard lock(mutex_);
    return authorization_;
  }

 private:
  std::atomic<Mode> mode_;
  std::string answer_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<json> requests_;
  std::string authorization_;
};

}  // namespace orvane::test

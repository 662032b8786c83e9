#pragma once
// A client of any OpenAI-compatible chat-completions endpoint (a hosted model or a
// local model server): one question, one answer text, within a deadline. Used where
// the service drafts text with a model and always has its own answer to fall back on.
#include <chrono>
#include <expected>
#include <string>

namespace orvane::service {

struct ChatModel {
  std::string url;    // the endpoint itself, e.g. https://host/v1/chat/completions
  std::string model;  // the name sent as `model` and shown as the author of the answer
  std::string key;    // sent as a bearer token when not empty; never logged
  std::chrono::milliseconds timeout{8000};
};

// Once, before any thread starts (libcurl's global set-up).
void init_chat_client();

// "http://" or "https://" and a host: what --ai-url accepts.
bool is_chat_url(const std::string& url);

// The text of the first choice's message, or why there is none (a failure of the
// connection, the deadline, a status other than 200, an answer that is not the
// protocol's JSON).
std::expected<std::string, std::string> ask_chat(const ChatModel& model, const std::string& system,
                                                 const std::string& user);

}  // namespace orvane::service

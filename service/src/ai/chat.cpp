/*
 * Sends one system and one user message to a chat-completions endpoint and returns the text of the
 * first choice. ask_chat builds the JSON body and headers, lets libcurl run the transfer while
 * collect gathers the answer under a size cap, then checks transport, status and JSON shape in
 * that order. Each failure comes back as a short message in the unexpected value.
 */
#include "ai/chat.h"

#include <curl/curl.h>

#include <memory>

#include <nlohmann/json.hpp>

namespace orvane::service {

namespace {

using nlohmann::json;

// An answer larger than this is not a draft of a few paragraphs.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HeadersDeleter {
  void operator()(curl_slist* h) const { curl_slist_free_all(h); }
};

// libcurl takes a return value other than the chunk's size as a write error. With 1,048,000 bytes
// held, a chunk of 1,000 would pass 1,048,576 and is refused whole.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto* out = static_cast<std::string*>(target);
  const std::size_t n = size * count;
  if (out->size() + n > kMaxAnswerBytes) return 0;  // ends the transfer with an error
  out->append(data, n);
  return n;
}

}  // namespace

void init_chat_client() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

bool is_chat_url(const std::string& url) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::string s = scheme;
    if (url.rfind(s, 0) == 0 && url.size() > s.size() &&
        url.find_first_of(" \t\r\n") == std::string::npos)
      return true;
  }
  return false;
}

std::expected<std::string, std::string> ask_chat(const ChatModel& model, const std::string& system,
                                                 const std::string& user) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected("no HTTP client");
  const json request = {
      {"model", model.model},
      {"temperature", 0.2},
      {"messages",
       {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}}}};
  // Invalid UTF-8 in the prompts is replaced, where the default handler would throw.
  const std::string body = request.dump(-1, ' ', false, json::error_handler_t::replace);

  curl_slist* raw_headers = curl_slist_append(nullptr, "Content-Type: application/json");
  raw_headers = curl_slist_append(raw_headers, "Accept: application/json");
  if (!model.key.empty())
    raw_headers = curl_slist_append(raw_headers, ("Authorization: Bearer " + model.key).c_str());
  std::unique_ptr<curl_slist, HeadersDeleter> headers(raw_headers);

  std::string answer;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, model.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed, so its 3xx status fails the check for 200 below.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // libcurl keeps this pointer without copying, so body must outlive curl_easy_perform.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  // Covers the whole transfer, connecting included. Zero would mean no limit to libcurl.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(model.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(model.timeout.count()));
  // Handler threads must never be interrupted by a timer signal.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return std::unexpected("the model answered HTTP " + std::to_string(status));

  // Parses without exceptions: broken JSON gives a discarded value, which fails the is_object test
  // next.
  const json parsed = json::parse(answer, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("choices") || !parsed["choices"].is_array() ||
      parsed["choices"].empty())
    return std::unexpected("the model's answer has no choices");
  const json& choice = parsed["choices"][0];
  if (!choice.is_object() || !choice.contains("message") || !choice["message"].is_object())
    return std::unexpected("the model's answer has no message");
  const json& content = choice["message"].value("content", json(nullptr));
  if (!content.is_string()) return std::unexpected("the model's message has no text");
  return content.get<std::string>();
}

}  // namespace orvane::service

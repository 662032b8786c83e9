/*
 * Performs one blocking HTTP request per call on a fresh libcurl handle, and builds
 * percent-encoded strings for queries and form bodies. A 404 is a normal reply with its status;
 * only a failed setup or transfer gives an error text.
 */
#include "calendar/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orvane::service {

namespace {

constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  auto* body = static_cast<std::string*>(out);
  // Checked before the append, so the body never exceeds 16 MiB; a reply of exactly that size
  // still passes.
  if (body->size() + size * n > kMaxBody) return 0;  // ends the transfer with an error
  body->append(data, size * n);
  return size * n;
}

// Global setup has to come before the first handle and is not thread-safe in every libcurl, so
// call_once makes concurrent first requests wait for it.
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<HttpReply, std::string> http_send(const HttpCall& call) {
  init_once();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected("curl_easy_init failed");
  CURL* c = curl.get();
  HttpReply reply;
  curl_slist* raw = nullptr;
  for (const auto& h : call.headers) raw = curl_slist_append(raw, h.c_str());
  // curl keeps only a pointer to this list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, ListDeleter> headers(raw);
  curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "orvane-service");
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (call.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.c_str());
    // The explicit size keeps bodies with NUL bytes whole.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
  } else if (call.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());
  }
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

// A slash, 0x2F, becomes %2F: the high half is 2, the low half 15, which picks F. UTF-8 text is
// encoded byte by byte, and unsigned char keeps bytes above 127 from turning negative.
std::string url_encode(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += url_encode(k) + '=' + url_encode(v);
  }
  return out;
}

}  // namespace orvane::service

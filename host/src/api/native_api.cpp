/*
 * Carries API requests to one checked service origin over a single reused libcurl handle, and
 * keeps the cookie session in the keyring between runs. create() restores the saved cookies and
 * sets the options shared by all exchanges. JSON from the page becomes an ApiRequest, passes the
 * window check and waits its turn on the request lock. exchange() then validates it, sends it and
 * collects the answer through the Received callbacks. New cookies are saved before the answer is
 * judged, so a redirect or a broken body still updates the session.
 */
#include "api/native_api.h"

#include <chrono>
#include <mutex>
#include <span>

#include <curl/curl.h>

#include "api/cookie_jar.h"
#include "api/fifo_lock.h"
#include "api/request_url.h"
#include "api/service_origin.h"
#include "api/session_format.h"
#include "api/session_store.h"
#include "api/utf8.h"

namespace orvane::host {
namespace {

constexpr std::size_t kMaxBodyBytes = 11'534'336;  // 11 MiB
constexpr long kConnectTimeoutMs = 15'000;
// Covers the whole transfer, connecting included, so a slow connect uses up part of these two
// minutes.
constexpr long kTotalTimeoutMs = 120'000;

constexpr std::string_view kUnavailableCommand = "Unavailable command.";
constexpr std::string_view kCannotInitialize = "Could not initialize the Orvane connection.";
constexpr std::string_view kUnsupportedMethod = "Unsupported API method.";
constexpr std::string_view kTooLarge = "The request is too large.";
constexpr std::string_view kUnsupportedHeader = "Unsupported API header.";
constexpr std::string_view kCannotConnect =
    "Não foi possível conectar ao Orvane. Confira sua conexão com a internet e tente novamente.";
constexpr std::string_view kUnexpectedRedirect =
    "A API retornou um redirecionamento inesperado. Entre novamente.";
constexpr std::string_view kCannotRead = "Não foi possível ler a resposta do Orvane.";

// Both lists are matched exactly against lowered names, so entries must be written in lower case.
constexpr std::string_view kAllowedRequestHeaders[] = {"accept", "content-type", "idempotency-key",
                                                       "x-orvane-account"};
constexpr std::string_view kForwardedResponseHeaders[] = {"content-type", "content-disposition",
                                                          "retry-after", "x-orvane-account"};

// Converts to any std::expected with a string error, so functions with different result types can
// share it.
std::unexpected<std::string> fail(std::string_view message) {
  return std::unexpected(std::string(message));
}

// Folds only A to Z, independent of the locale, and leaves other bytes as they are.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains(std::span<const std::string_view> list, std::string_view name) {
  for (auto entry : list)
    if (entry == name) return true;
  return false;
}

// What an HTTP layer accepts in a field value: no control characters but tab.
bool valid_request_header_value(std::string_view value) {
  // Unsigned, so bytes from 0x80 up pass instead of comparing as negative. CR and LF are refused,
  // which keeps a value from starting a header line of its own.
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// Stricter than the request check: only printable ASCII and tab pass, so a value with UTF-8 or
// Latin-1 bytes is not forwarded.
bool forwardable_response_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 || c > 0x7E) && c != '\t') return false;
  return true;
}

// The back also loses CR and LF because libcurl hands over header lines with their line ending;
// the blank line "\r\n" that ends a head becomes empty here.
std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// The head and body of the response to one exchange, as libcurl hands them over.
struct Received {
  // A list rather than a map, so repeated fields such as several Set-Cookie lines are all kept, in
  // order of arrival.
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  // Set at the blank line that ends a non-1xx head. exchange() uses it to tell "no answer" from
  // "an answer whose body broke off".
  bool head_complete = false;
  bool interim = false;
  std::string body;

  // libcurl calls this once per header line, with data that is not null-terminated. Returning
  // anything but size * count would abort the transfer.
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto& received = *static_cast<Received*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim 1xx answer came before, or this is the head itself.
      received.headers.clear();
      const auto space = line.find(' ');
      // The status code follows the first space: "HTTP/1.1 100 Continue" leaves "100 Continue",
      // which starts with 1 and is interim, while "HTTP/2 200" leaves "200" and is the final head.
      received.interim = space != std::string_view::npos && line.substr(space + 1).starts_with('1');
      received.head_complete = false;
    } else if (trim_ows(line).empty()) {
      if (!received.interim) received.head_complete = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      // Splits at the first colon only, so a value that holds colons itself, such as a URL or a
      // time, stays whole.
      received.headers.emplace_back(std::string(line.substr(0, colon)),
                                    std::string(trim_ows(line.substr(colon + 1))));
    }
    return size * count;
  }

  // May be called many times for one response, with pieces cut at arbitrary places, so the bytes
  // are only gathered here and treated as text once the transfer is over.
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    static_cast<Received*>(self)->body.append(data, size * count);
    return size * count;
  }
};

}  // namespace

struct NativeApi::Impl {
  ServiceOrigin origin;
  std::shared_ptr<Keyring> keyring;
  std::string keyring_service;
  CookieJar jar;
  // Owned here and used by one exchange at a time: a libcurl easy handle must not be used from two
  // threads at once, which request_lock ensures.
  CURL* easy = nullptr;
  FifoLock request_lock;

  // The body of a destructor runs before the members are destroyed, so the handle is gone before
  // the jar it was attached to.
  ~Impl() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }

  // Writes the jar's current cookies under the same service and origin that create() loads from.
  // It takes no lock itself and relies on being called from exchange() while request() holds the
  // turn. An error in reading or serializing leaves the keyring untouched.
  std::expected<void, std::string> persist_session() {
    auto cookies = jar.cookies();
    if (!cookies) return std::unexpected(cookies.error());
    auto data = serialize_session(*cookies, unix_now());
    if (!data) return std::unexpected(data.error());
    return keyring->save_credentials(keyring_service, origin.serialized(), *data);
  }

  std::expected<ApiResponse, std::string> exchange(const ApiRequest& request);
};

NativeApi::NativeApi(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NativeApi::~NativeApi() = default;

// Every failure returns before a NativeApi exists, and the Impl frees a handle already made. A
// stored session that cannot be parsed is an error, not a fresh start; only an absent one gives an
// empty cookie list.
std::expected<std::shared_ptr<NativeApi>, std::string> NativeApi::create(
    const NativeApiSettings& settings, std::shared_ptr<Keyring> keyring) {
  auto origin = check_service_origin(settings.origin, settings.production_origin);
  if (!origin) return std::unexpected(origin.error());
  if (!keyring) return fail(kCannotInitialize);

  ensure_curl_initialized();
  auto impl = std::make_unique<Impl>();
  impl->origin = *origin;
  impl->keyring = std::move(keyring);
  impl->keyring_service = settings.identifier + ".session";

  auto stored = impl->keyring->load_credentials(impl->keyring_service, impl->origin.serialized());
  if (!stored) return std::unexpected(stored.error());
  std::vector<StoredCookie> cookies;
  if (*stored) {
    auto parsed = parse_session(**stored, unix_now());
    if (!parsed) return std::unexpected(parsed.error());
    cookies = std::move(*parsed);
  }

  impl->easy = curl_easy_init();
  // The jar must be attached to the handle before the cookies are loaded.
  if (!impl->jar.valid() || impl->easy == nullptr || !impl->jar.attach(impl->easy))
    return fail(kCannotInitialize);
  if (!impl->jar.load(cookies)) return fail(kUnreadableSession);

  const std::string user_agent = "Orvane-Linux/" + settings.version;
  CURL* easy = impl->easy;
  // These options stay on the handle for its whole life; exchange() sets only what differs per
  // request. Redirects are not followed, so a 3xx reaches exchange() and is refused there.
  // NOSIGNAL is needed because transfers run on worker threads. A null ACCEPT_ENCODING asks for no
  // compression and turns off decoding. libcurl copies the user agent string, so the local may go
  // out of scope.
  const bool configured =
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Received::on_header) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Received::on_body) == CURLE_OK;
  if (!configured) return fail(kCannotInitialize);

  return std::shared_ptr<NativeApi>(new NativeApi(std::move(impl)));
}

std::expected<ApiResponse, std::string> NativeApi::request(const ApiRequest& request) {
  // Held for the whole exchange, the keyring write included, so two requests cannot interleave
  // their cookies or saved sessions.
  std::lock_guard turn(impl_->request_lock);
  return impl_->exchange(request);
}

// Must run with the request lock held. Everything that can be refused is checked before the handle
// is touched, so a rejected request sends nothing.
std::expected<ApiResponse, std::string> NativeApi::Impl::exchange(const ApiRequest& request) {
  const auto url = request_url(origin, request.path);
  if (!url) return std::unexpected(url.error());

  static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
  if (!contains(kMethods, request.method)) return fail(kUnsupportedMethod);
  // Exactly 11,534,336 bytes still passes; one more is refused.
  if (request.body && request.body->size() > kMaxBodyBytes) return fail(kTooLarge);

  Slist headers(curl_slist_append(nullptr, ("Origin: " + origin.ascii()).c_str()));
  bool appended = headers != nullptr;
  const auto append = [&](const std::string& line) {
    // Appending to a non-empty list returns the same head, so the owner in headers stays right and
    // only failure has to be noted. After a first failure nothing more is appended.
    appended = appended && curl_slist_append(headers.get(), line.c_str()) != nullptr;
  };
  bool values_valid = true;
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    const std::string lowered = lower_ascii(name);
    if (name.empty() || !contains(kAllowedRequestHeaders, lowered)) return fail(kUnsupportedHeader);
    has_content_type = has_content_type || lowered == "content-type";
    // Only remembered here and reported after the loop, so an unsupported name later in the list
    // takes precedence over a bad value earlier on.
    values_valid = values_valid && valid_request_header_value(value);
    // "Name:" alone would remove the header in libcurl; "Name;" sends it empty.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // A value the HTTP layer cannot carry fails like any other sending failure.
  if (!values_valid) return fail(kCannotConnect);
  // POST, PUT and PATCH always carry a body, if only an empty one, so the length is stated.
  const bool needs_body = request.body || request.method == "POST" || request.method == "PUT" ||
                          request.method == "PATCH";
  // Send the body as given: no form content type of libcurl's own, no 100-continue round trip.
  if (needs_body && !has_content_type) append("Content-Type:");
  append("Expect:");
  if (!appended) return fail(kCannotConnect);

  // libcurl keeps plain pointers to this object, the header list and the body bytes, so all three
  // must live until curl_easy_perform returns.
  Received received;
  // Never a null pointer: libcurl would read the body from a callback (standard input) instead.
  const std::string_view body =
      request.body ? std::string_view(*request.body) : std::string_view("");
  bool configured = curl_easy_setopt(easy, CURLOPT_URL, url->c_str()) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &received) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received) == CURLE_OK;
  if (needs_body) {
    // The size is given explicitly so that a body containing zero bytes is not cut at the first
    // one.
    configured = configured &&
                 curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(body.size())) == CURLE_OK &&
                 curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
  } else {
    // Clears the POST state an earlier exchange left on the handle. A DELETE without a body also
    // comes here and gets its name from CUSTOMREQUEST below.
    configured = configured && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  // Also for GET: with a body libcurl would otherwise say POST.
  configured = configured &&
               curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;

  const CURLcode result = configured ? curl_easy_perform(easy) : CURLE_FAILED_INIT;
  // The handle outlives this call; leave it pointing at nothing of ours.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);

  // Covers failed setup, refused connections and timeouts before the head. If the head did arrive,
  // a transfer error waits until the cookies are saved.
  if (!received.head_complete) return fail(kCannotConnect);

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);

  // libcurl has already put the cookies into the jar; the session is written whatever the status.
  bool sets_cookies = false;
  const std::string request_path = url->substr(origin.ascii().size());
  for (const auto& [name, value] : received.headers) {
    if (lower_ascii(name) != "set-cookie") continue;
    sets_cookies = true;
    jar.note_set_cookie(request_path, value);
  }
  // Without a Set-Cookie line the keyring is not written. A failed save makes the whole request an
  // error, although the service has already answered.
  if (sets_cookies) {
    if (auto saved = persist_session(); !saved) return std::unexpected(saved.error());
  }

  if (status >= 300 && status <= 399) return fail(kUnexpectedRedirect);

  ApiResponse response;
  response.status = static_cast<std::uint16_t>(status);
  // Fields off the list, Set-Cookie among them, and values that cannot be forwarded are dropped
  // without an error. When a name repeats, the last accepted value wins.
  for (const auto& [name, value] : received.headers) {
    std::string lowered = lower_ascii(name);
    if (!contains(kForwardedResponseHeaders, lowered) || !forwardable_response_value(value))
      continue;
    response.headers[std::move(lowered)] = value;
  }
  if (result != CURLE_OK) return fail(kCannotRead);
  // The body ends up in JSON, and nlohmann's dump() throws by default on a string that is not
  // valid UTF-8.
  response.body = utf8_lossy(received.body);
  return response;
}

std::expected<ApiResponse, std::string> api_request(std::string_view window_label, NativeApi& api,
                                                    const ApiRequest& request) {
  // Checked first, so a call from any other window never waits for a turn or reaches the network.
  if (window_label != "main") return fail(kUnavailableCommand);
  return api.request(request);
}

// Checks shape only; methods, paths and header names are judged later in exchange(). Unknown
// fields are ignored, and a null "headers" or "body" counts as absent.
std::expected<ApiRequest, std::string> parse_api_request(const nlohmann::ordered_json& value) {
  const auto invalid = [](std::string_view reason) {
    return std::unexpected("The API request " + std::string(reason) + ".");
  };
  if (!value.is_object()) return invalid("must be an object");
  ApiRequest request;
  for (const char* field : {"path", "method"}) {
    const auto found = value.find(field);
    if (found == value.end()) return invalid(std::string("has no \"") + field + "\"");
    if (!found->is_string()) return invalid(std::string("needs \"") + field + "\" as a string");
  }
  request.path = value["path"].get<std::string>();
  request.method = value["method"].get<std::string>();
  if (const auto headers = value.find("headers"); headers != value.end() && !headers->is_null()) {
    if (!headers->is_object()) return invalid("needs \"headers\" as an object of strings");
    for (const auto& [name, header_value] : headers->items()) {
      if (!header_value.is_string()) return invalid("needs \"headers\" as an object of strings");
      request.headers.emplace_back(name, header_value.get<std::string>());
    }
  }
  if (const auto body = value.find("body"); body != value.end() && !body->is_null()) {
    if (!body->is_string()) return invalid("needs \"body\" as a string or null");
    // An empty string still counts as a body, so exchange() takes the body branch for it even with
    // GET.
    request.body = body->get<std::string>();
  }
  return request;
}

nlohmann::ordered_json to_json(const ApiResponse& response) {
  nlohmann::ordered_json out;
  out["status"] = response.status;
  // Created up front so that a response without forwarded headers gives {} rather than null.
  out["headers"] = nlohmann::ordered_json::object();
  for (const auto& [name, value] : response.headers) out["headers"][name] = value;
  out["body"] = response.body;
  return out;
}

}  // namespace orvane::host

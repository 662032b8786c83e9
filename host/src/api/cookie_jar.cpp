/*
 * Keeps cookies in libcurl's shared store and converts them to and from StoredCookie records
 * through Netscape-format lines. The jar's own handle loads and lists the store, while handles
 * given to attach() exchange cookies with it during transfers. Whether a cookie named its own Path
 * is kept in a side map, filled by load() and note_set_cookie() and joined back in by cookies().
 * lister_lock_ guards that map and the handle; the mutexes in data_locks_ guard the store through
 * libcurl's callbacks.
 */
#include "api/cookie_jar.h"

#include <cctype>
#include <mutex>
#include <optional>

namespace orvane::host {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

void ensure_curl_initialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Failure at any step leaves a null pointer, which valid() reports. The share keeps `this` for the
// lock callbacks, so the object must stay at one address.
CookieJar::CookieJar() {
  ensure_curl_initialized();
  share_ = curl_share_init();
  if (share_ == nullptr) return;
  if (curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieJar::lock_data) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock_data) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
    curl_share_cleanup(share_);
    share_ = nullptr;
    return;
  }
  lister_ = curl_easy_init();
  if (lister_ != nullptr && !attach(lister_)) {
    curl_easy_cleanup(lister_);
    lister_ = nullptr;
  }
}

// libcurl refuses to free a share while a handle still uses it, so the lister goes first; other
// attached handles must be gone before this runs.
CookieJar::~CookieJar() {
  if (lister_ != nullptr) curl_easy_cleanup(lister_);
  if (share_ != nullptr) curl_share_cleanup(share_);
}

// The access kind is ignored, so readers exclude each other as well as writers.
void CookieJar::lock_data(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CookieJar*>(self)->data_locks_[static_cast<std::size_t>(data)].lock();
}

void CookieJar::unlock_data(CURL*, curl_lock_data data, void* self) {
  static_cast<CookieJar*>(self)->data_locks_[static_cast<std::size_t>(data)].unlock();
}

bool CookieJar::attach(CURL* easy) {
  if (share_ == nullptr) return false;
  // An empty cookie file name turns the engine on without reading any file.
  return curl_easy_setopt(easy, CURLOPT_SHARE, share_) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") == CURLE_OK;
}

// Stops at the first cookie libcurl refuses; those taken before it stay in the jar.
bool CookieJar::load(const std::vector<StoredCookie>& cookies) {
  if (!valid()) return false;
  std::lock_guard guard(lister_lock_);
  for (const auto& cookie : cookies) {
    const auto line = to_netscape_line(cookie);
    if (!line) continue;  // a record libcurl could never match (no domain)
    if (curl_easy_setopt(lister_, CURLOPT_COOKIELIST, line->c_str()) != CURLE_OK) return false;
    path_given_[{cookie.name, cookie.path}] = cookie.path_given;
  }
  return true;
}

std::expected<std::vector<StoredCookie>, std::string> CookieJar::cookies() {
  if (!valid()) return std::unexpected(std::string("Could not access the session."));
  std::lock_guard guard(lister_lock_);
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(lister_, CURLINFO_COOKIELIST, &list) != CURLE_OK)
    return std::unexpected(std::string(kCannotSerializeSession));
  // The list now belongs to this function, so each exit from here on frees it.
  std::vector<StoredCookie> out;
  for (curl_slist* item = list; item != nullptr; item = item->next) {
    auto cookie = from_netscape_line(item->data);
    if (!cookie) {
      curl_slist_free_all(list);
      return std::unexpected(std::string(kCannotSerializeSession));
    }
    // The lookup must come before the slash is cut, because the noted key keeps it: a cookie set
    // by "/api/auth/login" without a Path is noted under "/api/auth/" and returned with
    // "/api/auth". With no note, the flag from the parsed line stands.
    if (const auto found = path_given_.find({cookie->name, cookie->path});
        found != path_given_.end())
      cookie->path_given = found->second;
    // A derived path is stored in its cookie form ("/api/auth"); libcurl keeps the request's slash.
    if (!cookie->path_given && cookie->path.size() > 1 && cookie->path.ends_with('/'))
      cookie->path.pop_back();
    out.push_back(std::move(*cookie));
  }
  curl_slist_free_all(list);
  return out;
}

void CookieJar::note_set_cookie(std::string_view request_path, std::string_view set_cookie) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = set_cookie.find(';', start);
    parts.push_back(set_cookie.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // "sid=1; Path=/; Secure" was split into "sid=1", " Path=/" and " Secure", hence the trimming. A
  // first part without "=" gives no name to note.
  const auto equals = parts.front().find('=');
  if (equals == std::string_view::npos) return;
  const std::string name(trim(parts.front().substr(0, equals)));

  std::optional<std::string> given_path;  // the last Path attribute counts
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto attribute_equals = parts[i].find('=');
    if (attribute_equals != std::string_view::npos &&
        iequals(trim(parts[i].substr(0, attribute_equals)), "path"))
      given_path = std::string(trim(parts[i].substr(attribute_equals + 1)));
  }

  std::lock_guard guard(lister_lock_);
  // An empty Path counts as none, so the derived path is used.
  if (given_path && !given_path->empty()) {
    path_given_[{name, *given_path}] = true;
    return;
  }
  // Without its own Path a cookie takes the request path up to its last "/" (libcurl keeps that
  // slash).
  const std::string_view path = request_path.substr(0, request_path.find('?'));
  // "/api/auth/login?x=1" has lost its query by now and is cut after the last slash, giving
  // "/api/auth/".
  const auto slash = path.rfind('/');
  const std::string_view derived =
      slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1);
  path_given_[{name, std::string(derived)}] = false;
}

}  // namespace orvane::host

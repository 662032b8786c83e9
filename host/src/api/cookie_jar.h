#pragma once
// The session's cookie jar: libcurl's cookie engine in a share, so every handle that
// attaches to it reads and writes the same cookies, behind the jar's own mutex.

#include <array>
#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "api/session_format.h"

namespace orvane::host {

// libcurl's process-wide set-up, done once before the first handle is made.
void ensure_curl_initialized();

class CookieJar {
 public:
  CookieJar();
  ~CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  bool valid() const { return share_ != nullptr && lister_ != nullptr; }

  // Makes `easy` send cookies from this jar and store every Set-Cookie it receives into it.
  bool attach(CURL* easy);
  // Adds cookies (the session read at start); answers false when libcurl refused to take them.
  bool load(const std::vector<StoredCookie>& cookies);
  // Everything the jar holds now, in libcurl's listing order.
  std::expected<std::vector<StoredCookie>, std::string> cookies();
  // libcurl's list does not say whether a cookie named its own Path; the stored format does,
  // so the proxy reports each Set-Cookie it sees together with the path of the request URL.
  void note_set_cookie(std::string_view request_path, std::string_view set_cookie);

 private:
  static void lock_data(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock_data(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> data_locks_;
  std::mutex lister_lock_;
  CURL* lister_ = nullptr;  // a handle of our own, only to load and list the jar
  std::map<std::pair<std::string, std::string>, bool> path_given_;  // (name, path) -> flag
};

}  // namespace orvane::host

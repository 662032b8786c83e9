#include "api/cookie_jar.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "peer_data.h"
#include "raw_http_server.h"

namespace orvane::host {
namespace {

using testing::RawHttpServer;
using testing::RawRequest;
using NameValue = std::pair<std::string, std::string>;

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// Requests `url` (on home.example.org:8888, connected to the test server) through the jar.
void fetch(CookieJar& jar, std::uint16_t port, const std::string& url) {
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  ASSERT_TRUE(jar.attach(easy));
  curl_slist* connect_to = curl_slist_append(
      nullptr, ("home.example.org:8888:127.0.0.1:" + std::to_string(port)).c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(easy);
  curl_slist_free_all(connect_to);
  curl_easy_cleanup(easy);
  ASSERT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
}

std::vector<NameValue> parse_cookie_header(const std::string& header) {
  std::vector<NameValue> out;
  if (header.empty()) return out;
  std::size_t start = 0;
  while (start <= header.size()) {
    auto end = header.find("; ", start);
    if (end == std::string::npos) end = header.size();
    const std::string pair = header.substr(start, end - start);
    const auto equals = pair.find('=');
    if (equals == std::string::npos)
      out.emplace_back("", pair);
    else
      out.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    start = end + 2;
  }
  return out;
}

class PeerCookieServer {
 public:
  PeerCookieServer()
      : server_([this](const RawRequest& request) {
          std::lock_guard guard(mutex_);
          if (request.target.starts_with("/cookie-parser-result")) {
            last_cookie_header_ = request.header("Cookie");
            return RawHttpServer::response(200, "");
          }
          std::vector<std::string> lines;
          for (const auto& value : set_cookies_) lines.push_back("Set-Cookie: " + value);
          return RawHttpServer::response(200, "", lines);
        }) {}

  std::vector<NameValue> run(CookieJar& jar, const std::string& test,
                             const std::vector<std::string>& received) {
    {
      std::lock_guard guard(mutex_);
      set_cookies_ = received;
    }
    fetch(jar, server_.port(), "http://home.example.org:8888/cookie-parser?" + test);
    return sent(jar, test);
  }

  std::vector<NameValue> sent(CookieJar& jar, const std::string& test) {
    fetch(jar, server_.port(), "http://home.example.org:8888/cookie-parser-result?" + test);
    std::lock_guard guard(mutex_);
    return parse_cookie_header(last_cookie_header_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> set_cookies_;
  std::string last_cookie_header_;
  RawHttpServer server_;
};

// Cases left out, by rule (each is a difference of the test setting or of libcurl that the
// service's own cookies never meet):
//  - a Path below "/cookie-parser-result/": the suite reads those results from a deeper URL than
//    the file states;
//  - a DOMAIN case expecting nothing back: the suite reads those from another host, which the
//    file does not name (DOMAIN0029 sets a plain "foo=bar" and expects nothing);
//  - an Expires year from 2012 to now: the suite (2011) meant those dates as the future;
//  - a nameless cookie expected back ("=x"): libcurl drops nameless cookies;
//  - a tab in the name=value part, or bytes a header line cannot carry: libcurl refuses them,
//    since its cookie list is tab-separated;
//  - "Secure=<value>": libcurl takes only a bare "Secure" as the flag (the service sends it bare);
//  - several Domain attributes: libcurl refuses the cookie when any of them does not match,
//    where RFC 6265 takes the last one.
// The order among cookies is not compared: libcurl orders cookies of equal path length by name,
// not by creation time (a SHOULD of RFC 6265), and the stored format keeps no creation time.
bool applies(const nlohmann::json& entry, int current_year) {
  const std::string test = entry["test"].get<std::string>();
  if (test.starts_with("DOMAIN") && entry["sent"].empty()) return false;
  for (const auto& cookie : entry["sent"])
    if (cookie["name"].get<std::string>().empty()) return false;
  const std::regex deeper_path(R"(;\s*path\s*=\s*"?/cookie-parser-result/)", std::regex::icase);
  const std::regex expires_year(R"(expires\s*=[^;]*\b(20[0-9][0-9])\b)", std::regex::icase);
  const std::regex secure_with_value(R"(;\s*secure\s*=)", std::regex::icase);
  const std::regex domain_attribute(R"(;\s*domain\s*=)", std::regex::icase);
  for (const auto& header : entry["received"]) {
    const auto text = header.get<std::string>();
    if (std::regex_search(text, deeper_path) || std::regex_search(text, secure_with_value))
      return false;
    if (text.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) return false;
    if (text.substr(0, text.find(';')).find('\t') != std::string::npos) return false;
    std::smatch year;
    if (std::regex_search(text, year, expires_year) && std::stoi(year[1]) >= 2012 &&
        std::stoi(year[1]) <= current_year)
      return false;
    const auto domains = std::distance(
        std::sregex_iterator(text.begin(), text.end(), domain_attribute), std::sregex_iterator());
    if (domains > 1) return false;
  }
  return true;
}

int current_year() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  return parts.tm_year + 1900;
}

TEST(CookieJar, FollowsTheCookieParserSuite) {
  const auto data = testing::read_peer_data("http-state-cookie-parser.json");
  PeerCookieServer server;
  const int year = current_year();
  int checked = 0;
  for (const auto& entry : data) {
    if (!applies(entry, year)) continue;
    const std::string test = entry["test"].get<std::string>();
    std::vector<NameValue> expected;
    for (const auto& cookie : entry["sent"]) expected.emplace_back(cookie["name"], cookie["value"]);

    std::ranges::sort(expected);
    CookieJar jar;
    ASSERT_TRUE(jar.valid());
    auto sent = server.run(jar, test, entry["received"].get<std::vector<std::string>>());
    std::ranges::sort(sent);
    EXPECT_EQ(sent, expected) << "test " << test;

    // Through the stored format and into a fresh jar, every cookie must come back.
    const auto cookies = jar.cookies();
    ASSERT_TRUE(cookies) << test;
    const auto text = serialize_session(*cookies, unix_now(), CookieSelection::All);
    ASSERT_TRUE(text) << test;
    const auto restored = parse_session(*text, unix_now());
    ASSERT_TRUE(restored) << test << "\n" << *text;
    CookieJar fresh;
    ASSERT_TRUE(fresh.load(*restored));
    auto again = server.sent(fresh, test);
    std::ranges::sort(again);
    EXPECT_EQ(again, expected) << "after the stored format, test " << test << "\n" << *text;
    ++checked;
  }
  EXPECT_GE(checked, 100);
}

}  // namespace
}  // namespace orvane::host

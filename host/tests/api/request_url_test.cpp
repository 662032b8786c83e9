/*
 * Checks how a configured service origin and an API path become one URL, and which inputs are
 * refused with which message. Two tables run check_service_origin and request_url against exact
 * results, with the success text and the error text sharing one expected column. The last test
 * goes past those policy checks and compares resolve_path_reference with the web-platform-tests
 * URL data, which peer_cases cuts down to entries that a path-only resolver can answer. The path
 * table builds on loopback(), so it needs that origin to be accepted.
 */
#include "api/request_url.h"

#include <regex>

#include <gtest/gtest.h>

#include "peer_data.h"

namespace orvane::host {
namespace {

ServiceOrigin loopback() {
  return *check_service_origin("http://127.0.0.1:4870/", "https://app.orvane.com/");
}

struct UrlCase {
  std::string path;
  std::string expected;  // the URL, or the message
};

// Refusals come in two kinds with different messages. A path that fails on its raw text (wrong
// prefix, "#", a backslash, too long) is told that API paths alone are allowed. One that starts
// with /api/ but leaves it after dot segments are resolved is an invalid path:
// "/api/x/../../admin" resolves to "/admin". Encoded dots count as dots in the path, while in a
// query "..%2f.." stays as sent.
TEST(RequestUrl, ChecksAndResolvesApiPaths) {
  // The prefix "/api/" is 5 bytes, so this is 5 + 16380 = 16385 bytes, one over the limit, and the
  // next string is exactly 16384, which must still pass.
  const std::string too_long = "/api/" + std::string(16384 - 5 + 1, 'a');
  const std::string longest = "/api/" + std::string(16384 - 5, 'a');
  const std::vector<UrlCase> cases = {
      {"/api/", "http://127.0.0.1:4870/api/"},
      {"/api/items?status=next&q=a b", "http://127.0.0.1:4870/api/items?status=next&q=a%20b"},
      {"/api/items/./1", "http://127.0.0.1:4870/api/items/1"},
      {"/api/a/../b", "http://127.0.0.1:4870/api/b"},
      {"/api/a/%2e%2E/b", "http://127.0.0.1:4870/api/b"},
      {"/api/a/..", "http://127.0.0.1:4870/api/"},
      {"/api/q?x=..%2f..", "http://127.0.0.1:4870/api/q?x=..%2f.."},
      {"/api/caf\xC3\xA9 \"x\"", "http://127.0.0.1:4870/api/caf%C3%A9%20%22x%22"},
      {"/api/x?a='<>'", "http://127.0.0.1:4870/api/x?a=%27%3C%3E%27"},
      {"/api/%41%zz", "http://127.0.0.1:4870/api/%41%zz"},
      {"/api/x\t\ny", "http://127.0.0.1:4870/api/xy"},
      {"/api//host.example/x", "http://127.0.0.1:4870/api//host.example/x"},
      {longest, "http://127.0.0.1:4870" + longest},
      // Refused before any parsing.
      {"/api", "Only Orvane API paths are allowed."},
      {"/apis/x", "Only Orvane API paths are allowed."},
      {"api/x", "Only Orvane API paths are allowed."},
      {"//evil.example/api/", "Only Orvane API paths are allowed."},
      {"/api/x#frag", "Only Orvane API paths are allowed."},
      {"/api/x\\..\\..\\admin", "Only Orvane API paths are allowed."},
      {too_long, "Only Orvane API paths are allowed."},
      {"", "Only Orvane API paths are allowed."},
      // Climbing out of /api/ once resolved.
      {"/api/../admin", "Invalid API path."},
      {"/api/..", "Invalid API path."},
      {"/api/%2e%2e/admin", "Invalid API path."},
      {"/api/%2E./admin", "Invalid API path."},
      {"/api/.%2E/admin", "Invalid API path."},
      {"/api/x/../../admin", "Invalid API path."},
      {"/api/./../api-internal", "Invalid API path."},
  };
  for (const auto& c : cases) {
    const auto url = request_url(loopback(), c.path);
    // The path is cut to 80 bytes because the length cases would otherwise print 16 KiB on
    // failure.
    EXPECT_EQ(url ? *url : url.error(), c.expected) << "path: " << c.path.substr(0, 80);
  }
}

// Accepted origins come back normalized: lower-case host, default port dropped, one trailing
// slash. Anything beyond scheme, host and port (a path, query, fragment or user info) is invalid
// even on an allowed host. A well-formed origin with the wrong scheme and host pairing gets the
// other message, so production needs https and loopback needs http.
TEST(ServiceOriginCheck, AcceptsOnlyProductionOrLoopback) {
  const std::string production = "https://app.orvane.com/";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://app.orvane.com/", "https://app.orvane.com/"},
      {"https://APP.orvane.com:443", "https://app.orvane.com/"},
      {"http://127.0.0.1:4870", "http://127.0.0.1:4870/"},
      {"http://localhost:8080/", "http://localhost:8080/"},
      {"http://[::1]:9000/", "http://[::1]:9000/"},
      {"http://127.0.0.2/", "http://127.0.0.2/"},
      {"not a url", "Invalid desktop API origin."},
      {"http://", "Invalid desktop API origin."},
      {"http://127.0.0.1:99999/", "Invalid desktop API origin."},
      {"http://app.orvane.com/", "Only the Orvane origin or a development loopback is allowed."},
      {"https://127.0.0.1/", "Only the Orvane origin or a development loopback is allowed."},
      {"https://evil.example/", "Only the Orvane origin or a development loopback is allowed."},
      {"http://127.0.0.1.evil.example/",
       "Only the Orvane origin or a development loopback is allowed."},
      {"https://app.orvane.com/api/", "Invalid desktop API origin."},
      {"https://user@app.orvane.com/", "Invalid desktop API origin."},
      {"https://:secret@app.orvane.com/", "Invalid desktop API origin."},
      {"http://127.0.0.1/?q", "Invalid desktop API origin."},
      {"http://127.0.0.1/#f", "Invalid desktop API origin."},
  };
  for (const auto& [configured, expected] : cases) {
    const auto origin = check_service_origin(configured, production);
    EXPECT_EQ(origin ? origin->serialized() : origin.error(), expected) << configured;
  }
}

// --- Browser resolution, against the web-platform-tests URL data ------------------------------

std::string without_tabs_and_newlines(std::string text) {
  // URL parsing drops these characters wherever they stand, so they must go before the prefix
  // tests below; otherwise "/", tab, "/x" would look like a path although it names a host.
  std::erase_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return text;
}

struct PeerCase {
  std::string origin;  // the base's origin with its trailing "/"
  std::string path;    // a path-absolute reference, possibly with a query
  std::string href;
  bool failure;
};

// The cases that say something about resolving a service path against an http(s) origin:
//  (a) a path-absolute input ("/x", not "//x" or "/\x", which name another host) with an http(s)
//      base that carries no user info: resolved against the base's origin;
//  (b) an absolute http(s) input whose authority is a plain host[:port]: the part after the
//      authority resolved against the origin the data gives for it.
// Inputs with "#" are left out: the proxy refuses fragments before resolving.
std::vector<PeerCase> peer_cases() {
  const auto data = testing::read_peer_data("whatwg-urltestdata.json");
  const std::regex absolute(R"(^(https?)://([^/\\?#@]*)([/\\].*)$)", std::regex::icase);
  std::vector<PeerCase> out;
  for (const auto& entry : data) {
    // The data array also holds plain strings as section comments.
    if (!entry.is_object()) continue;
    const std::string input = without_tabs_and_newlines(entry["input"].get<std::string>());
    if (input.find('#') != std::string::npos) continue;
    const bool failure = entry.value("failure", false);
    const auto& base = entry["base"];
    if (base.is_string() && input.size() >= 1 && input[0] == '/' &&
        !(input.size() > 1 && (input[1] == '/' || input[1] == '\\'))) {
      const std::string base_text = base.get<std::string>();
      if (!base_text.starts_with("http://") && !base_text.starts_with("https://")) continue;
      if (base_text.find('@') != std::string::npos) continue;
      auto origin = parse_absolute_url(base_text);
      if (!origin) continue;
      out.push_back({origin->origin.serialized(), input, entry.value("href", ""), failure});
      continue;
    }
    std::smatch match;
    // Failing entries are skipped here because the fault may lie in the authority, which the path
    // resolver never receives. Inputs changed by the stripping above are skipped too.
    if (!failure && std::regex_match(input, match, absolute) &&
        input == entry["input"].get<std::string>()) {
      const std::string origin = entry.value("origin", "null");
      if (origin == "null") continue;
      // The slash gives this origin the same form as the serialized one in the other branch.
      out.push_back({origin + "/", match[3].str(), entry.value("href", ""), false});
    }
  }
  return out;
}

TEST(RequestUrl, ResolvesPathsAsBrowsersDo) {
  const auto cases = peer_cases();
  // Without a minimum, a selection that matched nothing would let the loop pass without testing
  // anything.
  ASSERT_GE(cases.size(), 50u) << "the selection rule found too few cases; has the data changed?";
  for (const auto& c : cases) {
    ASSERT_FALSE(c.failure) << "a path-absolute reference never fails to resolve: " << c.path;
    // The stored origin ends in "/" and the resolved path begins with one, so the origin's slash
    // is cut to avoid doubling it.
    const std::string href =
        c.origin.substr(0, c.origin.size() - 1) + resolve_path_reference(c.path);
    EXPECT_EQ(href, c.href) << "origin " << c.origin << " path " << c.path;
  }
}

}  // namespace
}  // namespace orvane::host

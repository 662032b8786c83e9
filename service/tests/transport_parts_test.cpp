// The transport's parts without sockets: the strict request reader, the JSON body
// reader, the Host check and the choice of precompressed static files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http/server/host_check.h"
#include "http/server/json_body.h"
#include "http/server/request_head.h"
#include "http/server/static_files.h"

using namespace orvane::service::http;
namespace fs = std::filesystem;

namespace {

// `bytes` is the whole input, held in a std::string so that a NUL can sit inside it. `body` is
// compared only for accepted cases, so refusals leave it empty.
struct HeadCase {
  const char* name;
  std::string bytes;
  int status;  // 0: accepted
  std::string body = {};
};

class RequestReading : public testing::TestWithParam<HeadCase> {};

// An accepted case also proves that the body was cut out and, when chunked, decoded:
// "3\r\nabc\r\n0\r\n\r\n" must come back as "abc". Refusals are judged by status alone.
TEST_P(RequestReading, AcceptsOrRefusesAsTheServerDoes) {
  const auto& k = GetParam();
  // The head may take 64 KiB and the body 1024 bytes. The 70000-byte field and the 1025-byte
  // bodies are sized to exceed these, so a changed limit means resizing those cases.
  auto r = parse_request(k.bytes, 64 * 1024, 1024);
  if (k.status == 0) {
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->body, k.body);
  } else {
    // Fatal, since the next line reads the error and only a refused result holds one.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, k.status);
  }
}

// `fields` must end each of its lines with CRLF itself; the helper adds only the blank line that
// closes the head.
std::string post(std::string_view fields, std::string_view body) {
  return "POST /x HTTP/1.1\r\nHost: h\r\n" + std::string(fields) + "\r\n" + std::string(body);
}

// Malformed or cut input gets 400, a large body 413, a large head 431 and a long target 414. Chunk
// size 401 is hex for 1025, one byte over the body limit. The 9000-byte target fits the head
// limit, so 414 must come from a bound of its own. nul_in_field passes its length, 10, because a
// plain literal would end at the NUL. The last argument names each test after its case, so names
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Transport, RequestReading,
    testing::Values(
        HeadCase{"plain_length", post("Content-Length: 3\r\n", "abc"), 0, "abc"},
        HeadCase{"chunked", post("Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n0\r\n\r\n"), 0,
                 "abc"},
        HeadCase{"chunked_any_case", post("Transfer-Encoding: Chunked\r\n", "1\r\na\r\n0\r\n\r\n"),
                 0, "a"},
        HeadCase{"http10_without_host", "GET / HTTP/1.0\r\n\r\n", 0},
        HeadCase{"differing_lengths", post("Content-Length: 3\r\nContent-Length: 4\r\n", "abcd"),
                 400},
        HeadCase{"equal_repeated_lengths",
                 post("Content-Length: 3\r\nContent-Length: 3\r\n", "abc"), 400},
        HeadCase{"plus", post("Content-Length: +3\r\n", "abc"), 400},
        HeadCase{"list", post("Content-Length: 3, 3\r\n", "abc"), 400},
        HeadCase{"letters", post("Content-Length: 3abc\r\n", "abc"), 400},
        HeadCase{"empty_length", post("Content-Length: \r\n", ""), 400},
        HeadCase{"huge_length", post("Content-Length: 99999999999999999999999\r\n", ""), 400},
        HeadCase{"space_before_colon", post("Transfer-Encoding : chunked\r\n", "0\r\n\r\n"), 400},
        HeadCase{"unknown_coding", post("Transfer-Encoding: gzip\r\n", "abc"), 400},
        HeadCase{"identity_coding", post("Transfer-Encoding: identity\r\n", "abc"), 400},
        HeadCase{"chunked_then_other", post("Transfer-Encoding: chunked, gzip\r\n", "0\r\n\r\n"),
                 400},
        HeadCase{"length_with_coding",
                 post("Content-Length: 1\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"), 400},
        HeadCase{"over_body_limit", post("Content-Length: 1025\r\n", std::string(1025, 'x')), 413},
        HeadCase{"chunks_over_limit",
                 post("Transfer-Encoding: chunked\r\n",
                      "401\r\n" + std::string(1025, 'x') + "\r\n0\r\n\r\n"),
                 413},
        HeadCase{"head_too_large", post("X-Big: " + std::string(70000, 'b') + "\r\n", ""), 431},
        HeadCase{"target_too_long",
                 "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", 414},
        HeadCase{"incomplete_head", "GET / HTTP/1.1\r\nHost: h\r\n", 400},
        HeadCase{"incomplete_body", post("Content-Length: 5\r\n", "ab"), 400},
        HeadCase{"nul_in_field", post(std::string("X-A: a\0b\r\n", 10), ""), 400}),
    [](const auto& info) { return std::string(info.param.name); });

struct DepthCase {
  std::string text;
  int depth;
};

// An escaped quote does not end a string, but the quote after an escaped backslash does. So in the
// fifth text the object closes first and the three brackets after it give 3. Closers with nothing
// open do not push the count below zero: "]]]][[" gives 2.
TEST(Transport, JsonNestingDepthIsCountedOutsideStrings) {
  const DepthCase cases[] = {
      {"{}", 1},
      {R"({"a":[1,{"b":[]}]})", 4},
      {R"({"a":"[[[[{{{{"})", 1},
      {R"({"a":"\"[[[["})", 1},
      {R"({"a":"\\"}, [[[)", 3},
      {"]]]][[", 2},
      {"123", 0},
  };
  for (const auto& k : cases) EXPECT_EQ(json_nesting_depth(k.text), k.depth) << k.text;
  // Stops counting past the limit: a 200 000-deep body is one short pass.
  EXPECT_EQ(json_nesting_depth(std::string(200000, '['), 64), 65);
}

struct BodyCase {
  std::string body;
  BodyShape shape;
  const char* error;  // nullptr: accepted
};

// The message shows which check refused the body. 100000 open brackets are both too deep and
// unterminated, yet the nesting message is expected, so depth is judged ahead of syntax. "[1,2]"
// is valid JSON of the wrong shape and has its own message. An empty body passes even where an
// object is wanted.
TEST(Transport, JsonBodyReaderRefusals) {
  auto nest = [](int d) { return std::string(d, '[') + std::string(d, ']'); };
  // nest_obj(2) gives {"a":{"a":1}}, which shows that braces count towards the limit just as
  // brackets do.
  auto nest_obj = [](int d) {
    std::string s;
    for (int i = 0; i < d; ++i) s += "{\"a\":";
    return s + "1" + std::string(d, '}');
  };
  // The last case passes length 8 for a 7-byte object, so the NUL after it belongs to the body and
  // must be refused. The one before it holds bytes that are not valid UTF-8.
  const BodyCase cases[] = {
      {"", BodyShape::Object, nullptr},
      {R"({"title":"ok"})", BodyShape::Object, nullptr},
      {nest(64), BodyShape::Any, nullptr},
      {nest_obj(64), BodyShape::Object, nullptr},
      {nest(65), BodyShape::Any, "JSON aninhado demais."},
      {nest_obj(65), BodyShape::Object, "JSON aninhado demais."},
      {std::string(100000, '['), BodyShape::Any, "JSON aninhado demais."},
      {"[1,2]", BodyShape::Object, "Corpo JSON inválido."},
      {"{\"a\":", BodyShape::Object, "JSON inválido."},
      {"{\"a\":\"\xff\xfe\"}", BodyShape::Object, "JSON inválido."},
      {std::string("{\"a\":1}\0", 8), BodyShape::Object, "JSON inválido."},
  };
  for (const auto& k : cases) {
    auto r = read_json_body(k.body, k.shape);
    if (!k.error) {
      // Prints 40 bytes at most, as one body is 100000 long.
      EXPECT_TRUE(r) << k.body.substr(0, 40);
      continue;
    }
    ASSERT_FALSE(r) << k.body.substr(0, 40);
    EXPECT_EQ(r.error().status, 400);
    EXPECT_EQ(r.error().message, k.error);
  }
}

// In a query "+" is a space, and a real plus has to come as %2B. A name counts as present with an
// empty value and also without "=".
TEST(Transport, QueryParametersAreFormDecoded) {
  Request req;
  req.query = "q=caf%C3%A9+com+p%C3%A3o&tag=%2Bvip&empty=&flag&q=second";
  EXPECT_EQ(req.get_param_value("q"), "café com pão");  // the first of repeated names
  EXPECT_EQ(req.get_param_value("tag"), "+vip");
  EXPECT_TRUE(req.has_param("empty"));
  EXPECT_EQ(req.get_param_value("empty"), "");
  EXPECT_TRUE(req.has_param("flag"));
  EXPECT_FALSE(req.has_param("missing"));
  // Paths follow other rules than queries: "+" stays as it is, and an escape without hex digits,
  // such as %zz, passes through unchanged.
  EXPECT_EQ(decode_path("/a%20b/c+d/%zz"), "/a b/c+d/%zz");
}

struct HostCase {
  const char* host;
  bool allowed;
};

// Loopback names need the listening port, 8421, while the public name follows its own URL: https
// implies 443, so it passes bare or with :443 but not with :8421. A bare "localhost" does not name
// port 8421 and is refused.
TEST(Transport, HostCheckAllowsOnlyServedNames) {
  const HostCheck check("127.0.0.1", 8421, "https://orvane.example.com");
  const HostCase cases[] = {
      {"127.0.0.1:8421", true},
      {"localhost:8421", true},
      {"LOCALHOST:8421", true},
      {"[::1]:8421", true},
      {"orvane.example.com", true},
      {"orvane.example.com:443", true},
      {"localhost", false},
      {"127.0.0.1", false},
      {"127.0.0.1:8422", false},
      {"evil.example:8421", false},
      {"orvane.example.com:8421", false},
      {"orvane.example.com.evil:443", false},
      {"", false},
      {"127.0.0.2:8421", false},
  };
  for (const auto& k : cases) EXPECT_EQ(check.allows(k.host), k.allowed) << k.host;

  // The address is configured bare, but a Host header writes IPv6 in brackets, so the two forms
  // must match.
  const HostCheck v6("::1", 9000);
  EXPECT_TRUE(v6.allows("[::1]:9000"));
  // On port 80 the port may be left out, so a bare "localhost" passes. The public URL names 8080,
  // which the header must then repeat; the URL's trailing slash must not count as part of the
  // host.
  const HostCheck on80("0.0.0.0", 80, "http://orvane.test:8080/");
  EXPECT_TRUE(on80.allows("localhost"));
  EXPECT_TRUE(on80.allows("orvane.test:8080"));
  EXPECT_FALSE(on80.allows("orvane.test"));
}

// nullopt stands for a missing Origin header, which is not the same input as the text "null" that
// browsers send for an opaque origin.
struct LoopbackCase {
  const char* host;
  std::optional<std::string_view> origin;
  bool loopback;
};

// Host and Origin must both be loopback, but their ports may differ, as with 8421 and 5173. Names
// are compared whole, so "127.0.0.1.evil.example" gains nothing from its prefix, and
// "localhost:80x" fails on its port.
TEST(Transport, LoopbackRequestNeedsLoopbackHostAndOrigin) {
  const LoopbackCase cases[] = {
      {"127.0.0.1:8421", "http://127.0.0.1:8421", true},
      {"localhost:8421", "http://localhost:5173", true},
      {"[::1]:8421", "http://[::1]:8421", true},
      {"127.0.0.1:8421", std::nullopt, false},
      {"127.0.0.1:8421", "http://evil.example", false},
      {"evil.example:8421", "http://evil.example:8421", false},
      {"127.0.0.1.evil.example", "http://127.0.0.1", false},
      {"localhost:80x", "http://localhost", false},
      {"127.0.0.1:8421", "null", false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(is_loopback_request(k.host, k.origin), k.loopback)
        << k.host << " " << k.origin.value_or("(none)");
}

struct EncodingCase {
  const char* accept;
  const char* coding;
  bool accepted;
};

// An entry that names the coding outranks "*": "br;q=0, *" refuses br, while in "*;q=0, gzip" br
// is covered only by the wildcard and is refused with it. Zero quality means refusal, also when
// written 0.0.
TEST(Transport, AcceptEncodingQualities) {
  const EncodingCase cases[] = {
      {"gzip, deflate, br", "br", true},
      {"gzip, deflate, br", "gzip", true},
      {"gzip;q=0", "gzip", false},
      {"br;q=0.0, gzip", "br", false},
      {"BR;Q=0.5", "br", true},
      {"*", "br", true},
      {"*;q=0, gzip", "br", false},
      {"br;q=0, *", "br", false},
      {"", "br", false},
      {"identity", "gzip", false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(accepts_encoding(k.accept, k.coding), k.accepted) << k.accept << " / " << k.coding;
}

// Builds a throwaway site for each test. Bodies such as "BR-JS" are labels and not compressed
// data, so an answer's body tells which file was picked.
class TransportStaticFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and base_ can
    // be set only afterwards.
    std::string pattern = (fs::temp_directory_path() / "orvane-static-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    base_ = pattern;
    root_ = base_ / "web";
    fs::create_directories(root_ / "assets");
    write("index.html", "<html>index</html>");
    write("index.html.br", "BR-INDEX");
    write("assets/app-1a2b.js", "js plain");
    write("assets/app-1a2b.js.br", "BR-JS");
    write("assets/app-1a2b.js.gz", "GZ-JS");
    write("assets/site-3c4d.css", "css plain");
    write("assets/site-3c4d.css.gz", "GZ-CSS");
    write("icon.svg", "<svg/>");
    // Lies beside the served root, not in it. One case reaches for it through "..", another
    // through the link made on the next line.
    std::ofstream(base_ / "secret.txt") << "secret";
    fs::create_symlink(base_ / "secret.txt", root_ / "link.txt");
  }
  void TearDown() override { fs::remove_all(base_); }
  // The parent directory must exist already, as ofstream creates none. The temporary stream closes
  // at the end of the statement, so the file is complete when the call returns.
  void write(const std::string& rel, const std::string& body) {
    std::ofstream(root_ / rel) << body;
  }

  fs::path base_, root_;
};

struct StaticCase {
  const char* path;
  const char* accept;
  int status;
  const char* body;
  const char* encoding;
  const char* type;
  const char* cache;
};

// A path without a servable file answers index.html, but under /assets/ it is a 404. The ".." and
// link cases must get that page too, not the text outside the root. site-3c4d.css has no .br file,
// so a client that takes only br gets the plain one. The asset files may be cached for 31536000
// seconds, which is 365 days.
TEST_F(TransportStaticFiles, ChoosesStoredVariantByAcceptEncoding) {
  const char* year = "public, max-age=31536000, immutable";
  const StaticCase cases[] = {
      {"/assets/app-1a2b.js", "gzip, deflate, br", 200, "BR-JS", "br",
       "text/javascript; charset=utf-8", year},
      {"/assets/app-1a2b.js", "gzip", 200, "GZ-JS", "gzip", "text/javascript; charset=utf-8", year},
      {"/assets/app-1a2b.js", "br;q=0, gzip", 200, "GZ-JS", "gzip",
       "text/javascript; charset=utf-8", year},
      {"/assets/app-1a2b.js", "", 200, "js plain", "", "text/javascript; charset=utf-8", year},
      {"/assets/site-3c4d.css", "br", 200, "css plain", "", "text/css; charset=utf-8", year},
      {"/assets/site-3c4d.css", "br, gzip", 200, "GZ-CSS", "gzip", "text/css; charset=utf-8", year},
      {"/icon.svg", "br, gzip", 200, "<svg/>", "", "image/svg+xml", "no-cache"},
      {"/", "br", 200, "BR-INDEX", "br", "text/html; charset=utf-8", "no-cache"},
      {"/items/today", "", 200, "<html>index</html>", "", "text/html; charset=utf-8", "no-cache"},
      {"/../secret.txt", "", 200, "<html>index</html>", "", "text/html; charset=utf-8", "no-cache"},
      {"/link.txt", "", 200, "<html>index</html>", "", "text/html; charset=utf-8", "no-cache"},
      {"/assets/missing.js", "br", 404, "Not found", "", "text/plain; charset=utf-8", ""},
  };
  const StaticFiles files(root_);
  for (const auto& k : cases) {
    Request req;
    req.method = "GET";
    req.path = k.path;
    // An empty `accept` means that the header is left out, not sent empty.
    if (*k.accept) req.headers.add("Accept-Encoding", k.accept);
    Response res;
    files.serve(req, res);
    SCOPED_TRACE(std::string(k.path) + " / " + k.accept);
    EXPECT_EQ(res.status, k.status);
    EXPECT_EQ(res.body, k.body);
    EXPECT_EQ(res.get_header_value("Content-Encoding"), k.encoding);
    EXPECT_EQ(res.content_type, k.type);
    EXPECT_EQ(res.get_header_value("Cache-Control"), k.cache);
    // Due on the uncompressed answer as well: without it a cache could hand one stored variant to
    // a client that cannot decode it.
    if (k.status == 200) EXPECT_EQ(res.get_header_value("Vary"), "Accept-Encoding");
  }
}

}  // namespace

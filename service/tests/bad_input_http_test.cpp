// Hostile and broken input against the real service: ambiguous framing, pipelines, deep
// nesting, bytes that are not UTF-8, NUL, huge fields and wrong JSON types. Every answer
// is a 4xx, nothing is written, and the service answers normally afterwards (and, in the
// sanitiser build, exits without a leak or a bad access).
#include <gtest/gtest.h>

#include <string>

#include "service_process.h"
#include "transport_client.h"

using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// Wraps every test in the same check: sign in first, send the bad input, then count the items. A
// test that creates items on purpose must record how many in `created`, or TearDown fails.
class BadInput : public ::testing::Test {
 protected:
  void SetUp() override { session.sign_in("bad-input@example.com"); }
  void TearDown() override {
    // Nothing refused was written, and the service still serves this session.
    Reply items = session.get("/api/items?include_closed=1");
    EXPECT_EQ(items.status, 200) << items.text;
    EXPECT_EQ(items.body["items"].size(), created) << items.text;
    EXPECT_EQ(session.get("/api/me").status, 200);
  }

  // A signed-in request head up to its framing fields, which the caller adds.
  std::string head(std::string_view method, std::string_view target) const {
    // Built by hand so that the target and fields go out byte for byte, with no client to escape
    // or correct them. The result ends after a complete field line but without the blank line, so
    // the caller must add "\r\n" to close the head.
    return std::string(method) + " " + std::string(target) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
           "\r\nCookie: " + session.cookie + "\r\nX-Orvane-Account: " + session.account_id + "\r\n";
  }
  // Opens a new connection per call, so whatever a refusal does to its connection cannot affect
  // the next case. The result is empty if no response could be read, which callers check before
  // using it.
  std::optional<RawResponse> send_raw(const std::string& bytes) {
    RawConnection c(service.port());
    EXPECT_TRUE(c.send(bytes));
    return c.read_response(30s);
  }

  // The order of these members matters: the session is built from the service, so the service must
  // be constructed first, and it is then destroyed last.
  ServiceProcess service;
  Session session{service};
  std::size_t created = 0;  // items the test meant to create
};

// Parses without exceptions and gives "" when the object has no "error", so a missing message
// shows up as a failed comparison.
std::string error_of(const RawResponse& r) {
  return json::parse(r.body, nullptr, false).value("error", "");
}

// A valid item of 29 bytes. Sent with correct framing it would be created, so a refusal in the
// framing cases is due to the framing.
const std::string kItem = R"({"type":"action","title":"x"})";

TEST_F(BadInput, AmbiguousFramingIsRefusedBeforeAnyRoute) {
  const std::string n = std::to_string(kItem.size());
  // Each entry gives parsers room to disagree about where the body ends. With `n` at 29, the first
  // declares both 29 and 5 bytes: a reader that trusted the 5 would take the other 24 as the start
  // of a next request.
  const struct {
    const char* name;
    std::string fields;
  } cases[] = {
      {"differing lengths", "Content-Length: " + n + "\r\nContent-Length: 5\r\n"},
      {"plus sign", "Content-Length: +" + n + "\r\n"},
      {"list", "Content-Length: " + n + ", " + n + "\r\n"},
      {"trailing letters", "Content-Length: " + n + "abc\r\n"},
      {"space before colon", "Transfer-Encoding : chunked\r\n"},
      {"unknown coding", "Transfer-Encoding: gzip\r\n"},
      {"coding list", "Transfer-Encoding: gzip, chunked\r\n"},
      {"length and chunked", "Content-Length: " + n + "\r\nTransfer-Encoding: chunked\r\n"},
  };
  for (const auto& c : cases) {
    auto r = send_raw(head("POST", "/api/items") + c.fields + "\r\n" + kItem);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, 400) << c.name;
    EXPECT_EQ(error_of(*r), "Requisição malformada.") << c.name;
  }
}

TEST_F(BadInput, PipelinedRequestsAreAnsweredInOrder) {
  const std::string create = R"({"type":"action","title":"Em fila"})";
  // A connection of its own instead of send_raw, since five responses have to be read from the
  // same one.
  RawConnection c(service.port());
  ASSERT_TRUE(
      c.send(head("GET", "/api/auth/config") + "\r\n" + head("POST", "/api/items") +
             "Content-Type: application/json\r\nContent-Length: " + std::to_string(create.size()) +
             "\r\n\r\n" + create + head("GET", "/api/counts") + "\r\n" + head("HEAD", "/api/me") +
             "\r\n" + head("GET", "/api/me") + "\r\n"));
  // Set before the assertions, because TearDown runs even when one of them ends the test early.
  created = 1;
  // The declarators are initialised from left to right, so the reads follow the order of the
  // requests. The HEAD reply has to be announced to the reader: its headers may give the length of
  // a body that is not sent, and waiting for that body would swallow the next reply.
  auto config = c.read_response(), item = c.read_response(), counts = c.read_response(),
       head_me = c.read_response(10s, /*head_request=*/true), me = c.read_response();
  ASSERT_TRUE(config && item && counts && head_me && me);
  EXPECT_EQ(json::parse(config->body)["mode"], "local");
  EXPECT_EQ(json::parse(item->body)["item"]["title"], "Em fila");
  // The count already includes the item posted just before it on this connection, so the requests
  // were also carried out in order.
  EXPECT_EQ(json::parse(counts->body)["next"], 1);
  EXPECT_EQ(head_me->status, 200);
  EXPECT_TRUE(head_me->body.empty());
  EXPECT_EQ(json::parse(me->body)["account"]["email"], "bad-input@example.com");
}

TEST_F(BadInput, BodiesAreRefusedWithTheirMessages) {
  // Both deep bodies are balanced, well-formed JSON: the array closes its 10,000 brackets, and the
  // object wraps the value 1 in 10,000 levels under "tags". Only the depth can be the reason for
  // refusing them.
  const std::string deep_array = std::string(10'000, '[') + std::string(10'000, ']');
  std::string deep_object = R"({"type":"action","title":"x","tags":)";
  for (int i = 0; i < 10'000; ++i) deep_object += R"({"a":)";
  deep_object += "1" + std::string(10'000, '}') + "}";
  // The body is a std::string and not a C string, because some cases carry a NUL that would cut a
  // C string short.
  const struct {
    const char* name;
    std::string body;
    std::string error;  // "" where only the status is fixed
  } cases[] = {
      {"array nested 10 000 deep", deep_array, "JSON aninhado demais."},
      {"object nested 10 000 deep", deep_object, "JSON aninhado demais."},
      {"nesting inside a string does not count, the missing brace does",
       R"({"type":"action","title":"[[[[[[[[")", "JSON inválido."},
      {"invalid UTF-8", "{\"type\":\"action\",\"title\":\"\xff\xfe\"}", "JSON inválido."},
      {"overlong UTF-8", "{\"type\":\"action\",\"title\":\"\xc0\xaf\"}", "JSON inválido."},
      {"lone surrogate escape", R"({"type":"action","title":"\ud800"})", "JSON inválido."},
      {"raw NUL in a string", std::string(R"({"type":"action","title":"a)") + '\0' + "b\"}",
       "JSON inválido."},
      {"NUL after the object", kItem + std::string(1, '\0') + "x", "JSON inválido."},
      {"not JSON", "type=action&title=x", "JSON inválido."},
      {"array", "[]", "Corpo JSON inválido."},
      {"string", R"("x")", "Corpo JSON inválido."},
      {"number", "42", "Corpo JSON inválido."},
      {"null", "null", "Corpo JSON inválido."},
      {"1 MB title", json{{"type", "action"}, {"title", std::string(1 << 20, 'a')}}.dump(),
       "Título acima de 500 caracteres."},
      {"title a number", R"({"type":"action","title":42})", ""},
      {"title an array", R"({"type":"action","title":["x"]})", ""},
      {"type an object", R"({"type":{"a":1},"title":"x"})", ""},
      {"tags an object", R"({"type":"action","title":"x","tags":{"a":1}})", ""},
      {"date an array", R"({"type":"action","title":"x","due_date":[["2026-01-01"]]})", ""},
  };
  for (const auto& c : cases) {
    // Sent as raw bytes, since several of these bodies are not valid JSON and could not be
    // produced by serialising a json value.
    Reply r = session.post_raw("/api/items", c.body);
    EXPECT_GE(r.status, 400) << c.name << ": " << r.text.substr(0, 200);
    // A wrong type has to be caught as the caller's mistake; an exception that escaped the route
    // would show here as a 5xx.
    EXPECT_LT(r.status, 500) << c.name;
    if (!c.error.empty()) EXPECT_EQ(r.body["error"], c.error) << c.name;
  }
  // The same bound on every route that reads a body, signed in or not.
  json item = session.create({{"type", "action"}, {"title", "Alvo"}});
  created = 1;
  const std::string id = item["id"];
  using Route = std::pair<std::string, std::string>;
  // The body is a deep array, which is also not an object, yet the depth message is the one
  // expected. The depth is therefore judged before a route looks at the body's shape, and on the
  // login routes as well.
  for (const auto& [method, path] :
       {Route{"PATCH", "/api/items/" + id}, Route{"PATCH", "/api/me"},
        Route{"POST", "/api/items/" + id + "/notes"}, Route{"DELETE", "/api/people/x"},
        Route{"POST", "/api/auth/challenges"}, Route{"POST", "/api/auth/login"}}) {
    auto raw =
        send_raw(head(method, path) + "Content-Length: " + std::to_string(deep_array.size()) +
                 "\r\n\r\n" + deep_array);
    ASSERT_TRUE(raw) << method << " " << path;
    EXPECT_EQ(raw->status, 400) << method << " " << path;
    EXPECT_EQ(error_of(*raw), "JSON aninhado demais.") << method << " " << path;
  }
}

TEST_F(BadInput, TargetsAndHeadersAreRefusedOrAnsweredAs4xx) {
  // The target is 16 + 4,000 = 4,016 bytes, well under the 10,000 that draw a 414 below, so its
  // 400 comes from the nesting and not from the length.
  const std::string deep_tags =
      "/api/items?tags=" + std::string(2'000, '[') + std::string(2'000, ']');
  // Each request is complete, blank line included. Those with a raw NUL give explicit lengths, 14
  // and 10 bytes, because a plain literal would end at the NUL. The cookie case writes its own
  // head, as head() would add the valid cookie.
  const struct {
    const char* name;
    std::string request;
    int status;  // 0: any 4xx
  } cases[] = {
      {"escaped byte that is not UTF-8 in the path", head("GET", "/api/items/%FF") + "\r\n", 404},
      {"raw byte that is not UTF-8 in the path", head("GET", "/api/items/\xff") + "\r\n", 0},
      {"escaped NUL in the path", head("GET", "/api/items/a%00b") + "\r\n", 404},
      {"raw NUL in the path", head("GET", std::string("/api/items/a\0b", 14)) + "\r\n", 400},
      {"NUL in a header value", head("GET", "/api/me") + std::string("X-A: a\0b\r\n", 10) + "\r\n",
       400},
      {"nested tags filter", head("GET", deep_tags) + "\r\n", 400},
      {"target of 10 000 bytes", head("GET", "/api/items/" + std::string(10'000, 'a')) + "\r\n",
       414},
      {"header of 100 000 bytes",
       head("GET", "/api/me") + "X-Big: " + std::string(100'000, 'a') + "\r\n\r\n", 431},
      {"cookie that is not UTF-8",
       "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
           "\r\nCookie: orvane_session=\xff\xfe\r\n\r\n",
       401},
      {"absolute-form target",
       "GET http://127.0.0.1/api/me HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
           "\r\n\r\n",
       400},
  };
  for (const auto& c : cases) {
    auto r = send_raw(c.request);
    ASSERT_TRUE(r) << c.name;
    if (c.status)
      EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    else
      EXPECT_TRUE(r->status >= 400 && r->status < 500) << c.name << ": " << r->status;
    // Even these refusals must carry JSON. The parser also rejects strings that are not UTF-8, so
    // an answer that echoed the raw bytes of the path would fail here.
    EXPECT_FALSE(json::parse(r->body, nullptr, false).is_discarded()) << c.name << ": " << r->body;
  }
}

}  // namespace

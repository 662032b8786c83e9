// The transport over real sockets on loopback: strict framing, pipelining, deadlines,
// connection caps, body limits, slow clients and bursts of connects.
#include <fcntl.h>
#include <sched.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "http/server/json_body.h"
#include "http/server/server.h"
#include "transport_client.h"

using namespace orvane::service::http;
using orvane::test::get_request;
using orvane::test::RawConnection;
using namespace std::chrono_literals;

namespace {

// A server with a few routes that show what reached the handler.
class TestServer {
 public:
  // Routes are registered before listen and start, so the first request already finds them. The
  // handlers and limits are ready as soon as the constructor returns, and a test needs only port()
  // to connect.
  explicit TestServer(ServerOptions options = {}) : server_(tweak(std::move(options))) {
    Router& r = server_.router();
    r.get("/hello", [this](const Request&, Response& res) {
      ++handled;
      res.set_content("hi", "text/plain");
    });
    // The captured digits come back in the body, so a test can tell which of several requests an
    // answer belongs to.
    r.get(R"(/items/(\d+))", [](const Request& req, Response& res) {
      res.set_content("item " + req.matches[1].str(), "text/plain");
    });
    r.post("/echo", [](const Request& req, Response& res) {
      res.set_content(req.body, "application/octet-stream");
    });
    // This limit belongs to the route and replaces the server-wide one: 16 bytes pass here and 17
    // are refused, though the default in these tests is 1024.
    r.post(
        "/small",
        [](const Request& req, Response& res) { res.set_content(req.body, "text/plain"); },
        RouteOptions{.body_limit = 16});
    // The parser's own status and message go out on failure, so the wire tests see exactly what
    // read_json_body decided.
    r.post("/json", [](const Request& req, Response& res) {
      auto body = read_json_body(req.body, BodyShape::Any);
      if (!body) return set_json_error(res, body.error().status, body.error().message);
      res.set_content(R"({"ok":true})", "application/json");
    });
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    auto port = server_.listen();
    EXPECT_TRUE(port.has_value());
    server_.start();
  }
  Server& server() { return server_; }
  int port() { return server_.port(); }
  // Counts only /hello. It is atomic because handlers run on the server's threads, and declared
  // before server_ so that it outlives it on destruction.
  std::atomic<int> handled{0};

 private:
  // Lowers an untouched body limit to 1024 so the limit tests can send small bodies. "Untouched"
  // means equal to the default: a test that passes the default value explicitly gets 1024 too.
  // Static, since it runs while server_ is still being initialised.
  static ServerOptions tweak(ServerOptions o) {
    if (o.body_limit == ServerOptions{}.body_limit) o.body_limit = 1024;
    return o;
  }
  Server server_;
};

// An object without an "error" field gives an empty string, so the comparison in the test fails
// with a readable difference.
std::string error_of(const orvane::test::RawResponse& r) {
  return nlohmann::json::parse(r.body, nullptr, false).value("error", "");
}

// The name becomes part of the generated test's name, so it must be unique and hold only letters,
// digits and underscores.
struct BadFraming {
  const char* name;
  std::string request;
};

class StrictFraming : public testing::TestWithParam<BadFraming> {};

// The connection has to close after the 400: once the framing is in doubt, the server cannot know
// where a next request would begin in the bytes that follow.
TEST_P(StrictFraming, RefusedWith400AndConnectionClosed) {
  TestServer s;
  RawConnection c(s.port());
  ASSERT_TRUE(c.send(GetParam().request));
  auto r = c.read_response();
  ASSERT_TRUE(r) << GetParam().name;
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(error_of(*r), "Requisição malformada.");
  EXPECT_EQ(r->header("connection"), "close");
  EXPECT_TRUE(c.closed_within(5s));
}

// Computes no length of its own, so a case can declare one that disagrees with the body. Each
// field in `fields` must bring its own CRLF; the blank line that ends the head is added here.
std::string post(std::string_view fields, std::string_view body) {
  return "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(fields) + "\r\n" +
         std::string(body);
}

// Most of these are requests whose end two readers could place differently. In differing_lengths,
// a reader that takes 3 leaves the "d" of "abcd" as the start of the next request, while one that
// takes 4 leaves nothing. Forms with only one sensible reading, such as two equal lengths, are
// refused as well; the rest break the request line or the Host rule.
INSTANTIATE_TEST_SUITE_P(
    Transport, StrictFraming,
    testing::Values(
        BadFraming{"differing_lengths", post("Content-Length: 3\r\nContent-Length: 4\r\n", "abcd")},
        BadFraming{"repeated_equal_lengths",
                   post("Content-Length: 3\r\nContent-Length: 3\r\n", "abc")},
        BadFraming{"plus_sign", post("Content-Length: +3\r\n", "abc")},
        BadFraming{"list", post("Content-Length: 3, 3\r\n", "abc")},
        BadFraming{"trailing_letters", post("Content-Length: 3abc\r\n", "abc")},
        BadFraming{"inner_space", post("Content-Length: 3 3\r\n", "abc")},
        BadFraming{"negative", post("Content-Length: -1\r\n", "abc")},
        BadFraming{"space_before_colon_te", post("Transfer-Encoding : chunked\r\n", "0\r\n\r\n")},
        BadFraming{"space_before_colon_cl", post("Content-Length : 3\r\n", "abc")},
        BadFraming{"unknown_coding", post("Transfer-Encoding: gzip\r\n", "abc")},
        BadFraming{"chunked_not_final", post("Transfer-Encoding: chunked, gzip\r\n", "0\r\n\r\n")},
        BadFraming{"coding_list", post("Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n")},
        BadFraming{
            "repeated_coding",
            post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n")},
        BadFraming{"length_and_chunked",
                   post("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n")},
        BadFraming{"chunked_and_length",
                   post("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n")},
        BadFraming{"bad_chunk_size",
                   post("Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n0\r\n\r\n")},
        BadFraming{"no_host", "GET /hello HTTP/1.1\r\n\r\n"},
        BadFraming{"two_hosts", "GET /hello HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n"},
        BadFraming{"not_origin_form", "GET hello HTTP/1.1\r\nHost: a\r\n\r\n"},
        BadFraming{"garbage_request_line", "HELLO\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transport, PipelinedRequestsAnsweredInOrder) {
  TestServer s;
  RawConnection c(s.port());
  // All three go out in one send, with a body in the middle: the server must consume exactly three
  // bytes after the second head, or the third request would be misread.
  ASSERT_TRUE(c.send(get_request("/items/1") + post("Content-Length: 3\r\n", "abc") +
                     get_request("/items/3")));
  // Declarators in one statement are initialised left to right, so a, b and d hold the answers in
  // the order they arrived.
  auto a = c.read_response(), b = c.read_response(), d = c.read_response();
  ASSERT_TRUE(a && b && d);
  EXPECT_EQ(a->body, "item 1");
  EXPECT_EQ(b->body, "abc");
  EXPECT_EQ(d->body, "item 3");
}

TEST(Transport, HeadAnswersLengthWithoutBody) {
  TestServer s;
  RawConnection c(s.port());
  ASSERT_TRUE(c.send("HEAD /items/42 HTTP/1.1\r\nHost: a\r\n\r\n" + get_request("/items/7")));
  // Without head_request the client would wait for the 7 announced bytes and take them from the
  // start of the next answer, "HTTP/1.".
  auto head = c.read_response(std::chrono::seconds(10), /*head_request=*/true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("content-length"), "7");  // "item 42"
  // No body bytes were sent: the next answer starts right away.
  auto next = c.read_response();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "item 7");
}

TEST(Transport, ManyRequestsOnOneConnectionThenCloseWhenAsked) {
  TestServer s;
  RawConnection c(s.port());
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(c.send(get_request("/items/" + std::to_string(i))));
    auto r = c.read_response();
    ASSERT_TRUE(r) << "request " << i;
    EXPECT_EQ(r->body, "item " + std::to_string(i));
    EXPECT_NE(r->header("connection"), "close");
  }
  // Both requests are sent together, so the second is probably already with the server when it
  // handles the "close" of the first.
  ASSERT_TRUE(c.send(get_request("/hello", "Connection: close\r\n") + get_request("/hello")));
  auto r = c.read_response();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("connection"), "close");
  // The request after "Connection: close" is not answered.
  EXPECT_TRUE(c.closed_within(5s));
  // closed_within keeps whatever arrived before the close, so a second answer would still be found
  // here. An empty result shows there was none.
  EXPECT_FALSE(c.read_response(200ms));
}

struct Unknown {
  const char* method;
  const char* path;
  int status;
  const char* message;
};

// A path known under another method gives 405 and an unknown path 404.
TEST(Transport, MissesAnswerJson404And405) {
  TestServer s;
  const Unknown cases[] = {{"GET", "/nowhere", 404, "Rota não encontrada."},
                           {"DELETE", "/hello", 405, "Método não permitido."},
                           {"POST", "/items/1", 405, "Método não permitido."}};
  // One connection serves all the cases, which also shows that a miss leaves it usable for the
  // next request.
  RawConnection c(s.port());
  for (const auto& k : cases) {
    ASSERT_TRUE(c.send(std::string(k.method) + " " + k.path +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"));
    auto r = c.read_response();
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, k.status) << k.method << " " << k.path;
    EXPECT_EQ(error_of(*r), k.message);
    EXPECT_EQ(r->header("content-type"), "application/json; charset=utf-8");
  }
}

TEST(Transport, BodyLimitsPerRouteAndDefault) {
  TestServer s;  // default limit 1024 here
  struct Case {
    std::string request;
    int status;
  };
  // The chunk size is hexadecimal: 400 is 1024 bytes. The limit counts decoded bytes, since that
  // request is longer than 1024 on the wire and still passes, while one further chunk of a single
  // byte makes 1025 and is refused. The last case sends no body at all: the 413 has to come from
  // the declared length, without waiting for the data.
  const Case cases[] = {
      {"POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: 16\r\n\r\n" + std::string(16, 'x'), 200},
      {"POST /small HTTP/1.1\r\nHost: a\r\nContent-Length: 17\r\n\r\n" + std::string(17, 'x'), 413},
      {post("Content-Length: 1024\r\n", std::string(1024, 'x')), 200},
      {post("Content-Length: 1025\r\n", std::string(1025, 'x')), 413},
      {post("Transfer-Encoding: chunked\r\n", "400\r\n" + std::string(1024, 'x') + "\r\n0\r\n\r\n"),
       200},
      {post("Transfer-Encoding: chunked\r\n",
            "400\r\n" + std::string(1024, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n"),
       413},
      {post("Content-Length: 99999999999\r\n", ""), 413},
  };
  for (const auto& k : cases) {
    // A fresh connection for each case, because a 413 closes the one it was sent on.
    RawConnection c(s.port());
    ASSERT_TRUE(c.send(k.request));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << k.request.substr(0, 60);
    if (k.status == 413) {
      EXPECT_EQ(error_of(*r), "Requisição muito grande.");
      EXPECT_TRUE(c.closed_within(5s));
    }
  }
}

TEST(Transport, ExpectContinueGetsInterimAnswer) {
  TestServer s;
  RawConnection c(s.port());
  ASSERT_TRUE(c.send(post("Content-Length: 3\r\nExpect: 100-continue\r\n", "")));
  ASSERT_TRUE(c.send("abc"));
  // read_response skips an interim 100 and reads on, so this is the final answer.
  auto r = c.read_response();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "abc");
}

TEST(Transport, JsonNestingLimitOnTheWire) {
  TestServer s;
  // Depth 2 gives "[[]]": valid JSON in which only the nesting varies.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string body;
    int status;
  };
  // 64 levels are the deepest accepted and 65 the first refused.
  const Case cases[] = {{nested(64), 200}, {nested(65), 400}, {nested(200), 400}};
  for (const auto& k : cases) {
    RawConnection c(s.port());
    ASSERT_TRUE(c.send("POST /json HTTP/1.1\r\nHost: a\r\nContent-Length: " +
                       std::to_string(k.body.size()) + "\r\n\r\n" + k.body));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    // The size printed on failure is twice the depth: 130 means 65 levels.
    EXPECT_EQ(r->status, k.status) << k.body.size();
  }
}

TEST(Transport, HostCheckRefusesBeforeAnyRoute) {
  // Built by hand because TestServer starts in its constructor, and the host check has to be in
  // place before that.
  Server checked{ServerOptions{}};
  std::atomic<int> ran{0};
  checked.router().get("/hello", [&](const Request&, Response& res) {
    ++ran;
    res.set_content("hi", "text/plain");
  });
  ASSERT_TRUE(checked.listen());
  // The check compares ports as well, and the port is known only after listen. Setting it before
  // start means no request is served without it.
  checked.set_host_check(HostCheck("127.0.0.1", checked.port()));
  checked.start();
  const std::string port = std::to_string(checked.port());
  struct Case {
    std::string host;
    int status;
  };
  // The last case has the right address with the wrong port, so a match on the name alone is not
  // enough.
  const Case cases[] = {{"127.0.0.1:" + port, 200},
                        {"localhost:" + port, 200},
                        {"evil.example:" + port, 403},
                        {"127.0.0.1:1", 403}};
  int allowed = 0;
  for (const auto& k : cases) {
    RawConnection c(checked.port());
    ASSERT_TRUE(c.send("GET /hello HTTP/1.1\r\nHost: " + k.host + "\r\nOrigin: http://" + k.host +
                       "\r\n\r\n"));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << k.host;
    if (k.status == 403) EXPECT_EQ(error_of(*r), "Host da requisição não permitido.");
    allowed += k.status == 200;
  }
  // The handler counts before it answers, and every answer has been read by now, so the count is
  // final. Equality means the refused requests did not reach the route.
  EXPECT_EQ(ran.load(), allowed);
}

TEST(Transport, HeaderDeadlineClosesATrickler) {
  ServerOptions o;
  o.header_timeout = 1s;
  TestServer s(o);
  RawConnection trickler(s.port());
  RawConnection silent(s.port());
  // A valid start without the blank line, so the head stays incomplete however many lines follow.
  ASSERT_TRUE(trickler.send("GET /hello HTTP/1.1\r\n"));
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  // Each line arrives well inside any per-read timeout; only an overall deadline ends it.
  for (int i = 0; i < 40 && !closed; ++i) {
    // The result is ignored because the server may close between two lines; closed_within reports
    // that. Its 250 ms also serve as the pause between lines, so about four go out before the 1 s
    // deadline.
    trickler.send("X-Line-" + std::to_string(i) + ": y\r\n");
    closed = trickler.closed_within(250ms);
  }
  EXPECT_TRUE(closed);
  // Forty rounds of 250 ms would take 10 s, so staying under 8 s means the server ended it and not
  // the loop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  // A connection that has sent nothing at all falls under the same deadline.
  EXPECT_TRUE(silent.closed_within(5s));
  EXPECT_EQ(s.handled.load(), 0);
}

TEST(Transport, ConnectionsCappedPerAddress) {
  ServerOptions o;
  o.max_connections_per_address = 4;
  TestServer s(o);
  std::vector<RawConnection> held;
  for (int i = 0; i < 4; ++i) {
    // Growing the vector moves the connections. The move leaves -1 in the source, so destroying
    // the old element does not close the socket.
    held.emplace_back(s.port());
    ASSERT_TRUE(held.back().send(get_request("/hello")));
    // Reading the answer makes sure the server has accepted and counted this connection before the
    // next one opens.
    ASSERT_TRUE(held.back().read_response());
  }
  {
    // Nothing is sent on this one: the refusal comes on connecting, without a request.
    RawConnection over(s.port());
    auto r = over.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(error_of(*r), "Conexões demais a partir deste endereço.");
    EXPECT_TRUE(over.closed_within(5s));
  }
  held.pop_back();
  // Once the server has seen the close, the address has room again.
  bool answered = false;
  // The server notices the close in its own time, hence the retries. Each attempt closes its
  // connection at the end of the round and so does not use up the room it is looking for.
  for (int i = 0; i < 50 && !answered; ++i) {
    std::this_thread::sleep_for(50ms);
    RawConnection again(s.port());
    again.send(get_request("/hello"));
    auto r = again.read_response(2s);
    answered = r && r->status == 200;
  }
  EXPECT_TRUE(answered);
}

TEST(Transport, SlowClientsDoNotStopOthers) {
  ServerOptions o;
  o.workers = 2;  // fewer workers than slow clients: they must not hold one
  TestServer s(o);
  // The 50 idle connections, the 8 tricklers and one ordinary client are open together from one
  // address, so the default cap per address must allow at least 59.
  std::vector<RawConnection> idle, tricklers;
  for (int i = 0; i < 50; ++i) idle.emplace_back(s.port());
  for (int i = 0; i < 8; ++i) {
    tricklers.emplace_back(s.port());
    ASSERT_TRUE(tricklers.back().send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  }
  for (int round = 0; round < 2; ++round) {
    // The second round comes after 3 s, when the slow clients have been waiting a while. The
    // default header deadline must be longer than both pauses together, or the still_open checks
    // below would fail.
    std::this_thread::sleep_for(round == 0 ? 200ms : 3s);
    for (auto& t : tricklers) ASSERT_TRUE(t.send("X-Slow: " + std::to_string(round) + "\r\n"));
    RawConnection ordinary(s.port());
    ASSERT_TRUE(ordinary.send(get_request("/hello")));
    auto r = ordinary.read_response(10s);
    ASSERT_TRUE(r) << "round " << round;
    EXPECT_EQ(r->status, 200);
  }
  // They were all still there while the ordinary requests were answered.
  for (auto& c : idle) EXPECT_TRUE(c.still_open());
  for (auto& c : tricklers) EXPECT_TRUE(c.still_open());
  // One for each ordinary request; the tricklers' heads were not completed, so none of them
  // reached the handler.
  EXPECT_EQ(s.handled.load(), 2);
}

// Changes wait for the database's writer; while every worker for changes waits, reads
// still have workers of their own, and the waiting changes are answered afterwards.
TEST(Transport, WaitingChangesLeaveReadsTheirWorkers) {
  ServerOptions o;
  // One worker for reads, so a single change landing on it would stop every read; two for changes,
  // so that a third has to queue.
  o.workers = 1;
  o.write_workers = 2;
  Server server{o};
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> waiting{0};
  server.router().post("/change", [&](const Request&, Response& res) {
    ++waiting;
    std::unique_lock lock(m);
    // The predicate lets a handler that starts after the release pass straight through, as the
    // queued third change does.
    cv.wait(lock, [&] { return released; });
    res.set_content("saved", "text/plain");
  });
  server.router().get("/read", [](const Request&, Response& res) { res.set_content("r", "t"); });
  auto release = [&] {
    {
      // The flag is set under the lock so that a handler between testing it and going to sleep
      // cannot miss the notification.
      std::lock_guard lock(m);
      released = true;
    }
    cv.notify_all();
  };
  // Destroyed before the server, whose stop waits for the held handlers.
  std::shared_ptr<void> on_exit(nullptr, [&](void*) { release(); });
  ASSERT_TRUE(server.listen());
  server.start();

  std::vector<RawConnection> changes;
  for (int i = 0; i < 3; ++i) {
    changes.emplace_back(server.port());
    ASSERT_TRUE(changes.back().send(
        "POST /change HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"));
  }
  // Waits up to 2 s for both handlers to be inside; reading earlier would prove nothing about held
  // workers.
  for (int i = 0; i < 100 && waiting < 2; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(waiting.load(), 2);  // both workers for changes held, the third change queued

  for (int i = 0; i < 3; ++i) {
    RawConnection reader(server.port());
    ASSERT_TRUE(reader.send(get_request("/read")));
    auto r = reader.read_response(5s);
    ASSERT_TRUE(r) << "read " << i;
    EXPECT_EQ(r->body, "r");
  }
  // on_exit calls this again at the end of the test, which changes nothing: the flag is already
  // set. It matters when an assertion returns early with handlers still held.
  release();
  for (auto& c : changes) {
    auto r = c.read_response(5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "saved");
  }
  // The counter only goes up, so 3 means that each change entered the handler exactly once.
  EXPECT_EQ(waiting.load(), 3);
}

TEST(Transport, BurstOfSimultaneousConnectsWithoutReset) {
  ServerOptions o;
  // Above the 200 clients, so the cap per address cannot be what refuses a connection.
  o.max_connections_per_address = 512;
  TestServer s(o);
  constexpr int kClients = 200;
  // burst_of_connects reads each connection until the server closes it. Without "Connection:
  // close" it would sit through a 10 s poll on every one.
  const auto burst = orvane::test::burst_of_connects(
      s.port(), kClients, get_request("/hello", "Connection: close\r\n"));
  EXPECT_EQ(burst.failed, 0);
  EXPECT_EQ(burst.answered, kClients);
}

TEST(Transport, HandlerExceptionAnswers500AndServerStaysUp) {
  Server server{ServerOptions{}};
  server.router().get("/boom", [](const Request&, Response&) { throw std::runtime_error("x"); });
  server.router().get("/hello", [](const Request&, Response& res) { res.set_content("hi", "t"); });
  ASSERT_TRUE(server.listen());
  server.start();
  RawConnection c(server.port());
  // Both requests share a connection, so the second answer shows that the exception cost neither
  // the server nor this connection.
  ASSERT_TRUE(c.send(get_request("/boom") + get_request("/hello")));
  auto a = c.read_response(), b = c.read_response();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->status, 500);
  EXPECT_EQ(error_of(*a), "Erro interno.");
  EXPECT_EQ(b->body, "hi");
}

TEST(Transport, HandlerCannotSplitTheAnswer) {
  Server server{ServerOptions{}};
  server.router().get("/split", [](const Request&, Response& res) {
    res.set_header("X-Ok", "fine");
    res.set_header("X-Bad", "a\r\nSet-Cookie: injected=1");
    // If this value went out, the client would wait for 995 bytes that do not exist. The server
    // has to send the real length, 4 for "body".
    res.set_header("Content-Length", "999");
    res.set_content("body", "text/plain");
  });
  ASSERT_TRUE(server.listen());
  server.start();
  RawConnection c(server.port());
  ASSERT_TRUE(c.send(get_request("/split")));
  auto r = c.read_response();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("x-ok"), "fine");
  // header() gives an empty string for a missing name, so this checks that the text after the CRLF
  // did not become a header of its own.
  EXPECT_EQ(r->header("set-cookie"), "");
  EXPECT_EQ(r->header("content-length"), "4");
  EXPECT_EQ(r->body, "body");
}

}  // namespace

namespace {

// Everything the server sends on a connection until it closes it.
std::string read_until_close(RawConnection& c) {
  // Reads the socket directly, keeping the chunk framing that the tests want to see. Bytes already
  // buffered by read_response would be missed, so use it on a connection that has not been read
  // yet.
  std::string all;
  char buf[4096];
  for (;;) {
    pollfd p{c.fd(), POLLIN, 0};
    // The 10 s apply to each wait, not to the whole read. A timeout or an error ends the loop like
    // a close does, and what arrived so far is returned.
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::recv(c.fd(), buf, sizeof buf, 0);
    if (n <= 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  return all;
}

// A route whose body is made in parts; `last` is what the producer reports at the end.
void add_parts_route(Server& server, const char* path, StreamStep last) {
  server.router().get(path, [last](const Request&, Response& res) {
    res.content_type = "text/plain";
    auto parts = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"alpha", "beta", "gamma"});
    // Made anew for each request, so every answer starts at the first part. The position is a
    // captured copy that the lambda advances, hence mutable.
    res.stream = [parts, last, at = std::size_t{0}](std::string& out) mutable {
      out += (*parts)[at++];
      // `at` has already moved on: the first two calls see 1 and 2 and report More, the third sees
      // 3 and reports `last`. With Failed, that call has still appended "gamma" to the output.
      return at < parts->size() ? StreamStep::More : last;
    };
  });
}

}  // namespace

TEST(Transport, StreamedBodyGoesOutInChunksAndAFailureCutsIt) {
  Server server{ServerOptions{}};
  add_parts_route(server, "/whole", StreamStep::Done);
  add_parts_route(server, "/cut", StreamStep::Failed);
  ASSERT_TRUE(server.listen());
  server.start();

  RawConnection whole(server.port());
  // Asks for the close because read_until_close needs one to finish; the /cut request below leaves
  // it out, so there the close comes from the failure.
  ASSERT_TRUE(whole.send("GET /whole HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
  const std::string text = read_until_close(whole);
  EXPECT_NE(text.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Content-Length"), std::string::npos) << text;
  const std::string body = text.substr(text.find("\r\n\r\n") + 4);
  // Each part is a chunk of its own with its size in front, and the zero-size chunk marks a
  // complete body.
  EXPECT_EQ(body, "5\r\nalpha\r\n4\r\nbeta\r\n5\r\ngamma\r\n0\r\n\r\n");

  // A producer that fails ends the connection without the last chunk: the client can
  // tell a cut answer from a whole one.
  RawConnection cut(server.port());
  ASSERT_TRUE(cut.send("GET /cut HTTP/1.1\r\nHost: a\r\n\r\n"));
  const std::string partial = read_until_close(cut);
  EXPECT_NE(partial.find("5\r\nalpha\r\n4\r\nbeta\r\n"), std::string::npos) << partial;
  // The producer did hand over "gamma", but in the same call that reported the failure, so it must
  // not be sent.
  EXPECT_EQ(partial.find("gamma"), std::string::npos) << partial;
  EXPECT_EQ(partial.find("0\r\n\r\n"), std::string::npos) << partial;
}

namespace {

// Linux lists each thread of the process under this directory, with its name in comm. A thread
// that ends during the walk leaves a file that cannot be read and is not counted.
int threads_named(const std::string& name) {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

}  // namespace

// One read worker per core the process may use: under a cpuset (a container, taskset) the
// machine's count would put many workers on few cores.
TEST(Transport, ReadWorkersFollowTheCoresAllowed) {
  // Kept to restore the affinity afterwards, and as the set to choose from: a core outside it may
  // not be available to this process.
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t some;
  CPU_ZERO(&some);
  int allowed = 0;
  // Takes the first three permitted cores, or fewer where there are fewer; `allowed` ends up as
  // the number taken.
  for (int cpu = 0; cpu < CPU_SETSIZE && allowed < 3; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++allowed;
  // Threads of that name that are already running are subtracted below, so only this server's
  // workers count.
  const int before = threads_named("http-read");
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  // Workers take the affinity of the thread that starts them.
  Server server{ServerOptions{}};
  ASSERT_TRUE(server.listen());
  server.start();
  // Restored at once so that later tests run on all the cores; the workers already started keep
  // the narrow set.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  // The pool has a floor of two: one permitted core still gives 2 workers, and three give 3.
  EXPECT_EQ(threads_named("http-read") - before, std::max(2, allowed));
}

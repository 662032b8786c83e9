// Clients the real service meets on a bad day: idle and trickling connections, bursts of
// new connections, and pages that rebind their own name to this machine.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "db_peek.h"
#include "service_process.h"
#include "transport_client.h"

using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// Starts a real service process for each test and meets it with clients that ordinary HTTP
// libraries do not imitate. Raw sockets send unfinished requests or a Host of the test's choosing,
// while Session plays the well-behaved signed-in client next to them. The Host and Origin tests
// mostly share one hand-built sign-in request and read its JSON reply, so a case differs only in
// those two headers. Where a refusal must also leave nothing behind, the service's database is
// counted directly.
std::string host_of(const ServiceProcess& s, const std::string& name = "127.0.0.1") {
  return name + ":" + std::to_string(s.port());
}

TEST(SlowClients, IdleAndTricklingConnectionsDoNotStopOrdinaryRequests) {
  ServiceProcess service;
  Session session(service);
  session.sign_in("slow@example.com");
  std::vector<RawConnection> idle, tricklers;
  // These sockets connect and send nothing, so together with the 8 tricklers below 58 connections
  // stay open through all three rounds.
  for (int i = 0; i < 50; ++i) idle.emplace_back(service.port());
  for (int i = 0; i < 8; ++i) {
    tricklers.emplace_back(service.port());
    // The text ends after one header line, without the blank line that closes the headers, so the
    // service keeps waiting for the rest.
    ASSERT_TRUE(
        tricklers.back().send("GET /api/me HTTP/1.1\r\nHost: " + host_of(service) + "\r\n"));
  }
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(1s);
    // Another header each second (X-Slow-0, then X-Slow-1) makes the connection active without
    // ever completing its request. ASSERT also stops the test if a slow connection can no longer
    // be written to.
    for (auto& t : tricklers) ASSERT_TRUE(t.send("X-Slow-" + std::to_string(round) + ": 1\r\n"));
    // Answered while every slow client is still connected.
    Reply me = session.get("/api/me");
    EXPECT_EQ(me.status, 200) << "round " << round;
    EXPECT_EQ(me.body["account"]["email"], "slow@example.com");
    // A write has to get through as well as a read. The title changes with the round, so an answer
    // left over from an earlier round would not match.
    EXPECT_EQ(session.create({{"type", "capture"}, {"title", "r" + std::to_string(round)}})
                  .value("title", ""),
              "r" + std::to_string(round));
  }
  // Checked last, at least three seconds after connecting: the requests above must have been
  // served without dropping the slow clients to make room.
  for (auto& c : idle) EXPECT_TRUE(c.still_open());
  for (auto& c : tricklers) EXPECT_TRUE(c.still_open());
}

TEST(Bursts, TwoHundredSimultaneousConnectsAreAllAnswered) {
  ServiceProcess service;
  constexpr int kClients = 200;
  const auto burst =
      burst_of_connects(service.port(), kClients,
                        "GET /api/auth/config HTTP/1.1\r\nHost: " + host_of(service) +
                            "\r\nConnection: close\r\n\r\n");
  // Both counts are checked: no connect may fail, and each of the 200 must also get an answer.
  EXPECT_EQ(burst.failed, 0);
  EXPECT_EQ(burst.answered, kClients);
  // A new client afterwards shows that the burst left the service able to accept connections.
  EXPECT_EQ(Session(service).get("/api/auth/config").status, 200);
}

std::optional<RawResponse> challenge(const ServiceProcess& s, const std::string& host,
                                     const std::optional<std::string>& origin) {
  // Content-Length below is taken from this text (30 bytes), so the address can be changed without
  // touching the header.
  const std::string body = R"({"email":"rebind@example.com"})";
  RawConnection c(s.port());
  std::string request =
      "POST /api/auth/challenges HTTP/1.1\r\nHost: " + host +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n";
  // With nullopt the header is left out altogether, which is a different case from sending an
  // empty one.
  if (origin) request += "Origin: " + *origin + "\r\n";
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(c.send(request + "\r\n" + body));
  return c.read_response();
}

json body_of(const RawResponse& r) {
  // With exceptions off, a body that is not JSON becomes a discarded value instead of ending the
  // test with a parse error.
  return json::parse(r.body, nullptr, false);
}

TEST(Rebinding, AForeignHostIsRefusedBeforeSignInEvenWithAMatchingOrigin) {
  ServiceProcess service;
  const std::string port = std::to_string(service.port());
  for (const std::string name :
       {"evil.example", "127.0.0.1.evil.example", "localhost.", "0.0.0.0"}) {
    const std::string host = name + ":" + port;
    auto r = challenge(service, host, "http://" + host);
    ASSERT_TRUE(r) << host;
    EXPECT_EQ(r->status, 403) << host;
    EXPECT_EQ(body_of(*r)["error"], "Host da requisição não permitido.") << host;
  }
  // The served names with another port are foreign too.
  auto other_port = challenge(service, "127.0.0.1:1", std::string("http://127.0.0.1:1"));
  ASSERT_TRUE(other_port);
  EXPECT_EQ(other_port->status, 403);
  // Refused before any route ran: no challenge exists.
  EXPECT_EQ(DbPeek(service.data_dir()).scalar("SELECT count(*) FROM challenges"), 0);

  // A session cookie (however a page came by it) does not help on a foreign Host.
  Session session(service);
  session.sign_in("owner@example.com");
  RawConnection c(service.port());
  ASSERT_TRUE(c.send("GET /api/me HTTP/1.1\r\nHost: evil.example:" + port +
                     "\r\nCookie: " + session.cookie + "\r\n\r\n"));
  auto me = c.read_response();
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 403);
  // The whole reply is searched as text, so the address would be found in whichever field it
  // appeared.
  EXPECT_EQ(body_of(*me).dump().find("owner@example.com"), std::string::npos);
}

TEST(Rebinding, TheLocalCodeIsShownOnlyToLoopbackHostAndOrigin) {
  // Publishing a name makes it an accepted Host, so the 403 rows for that name test the rule about
  // the code and not the Host check.
  ServiceProcess service({.args = {"--public-origin", "https://orvane.example.test"}});
  const std::string port = std::to_string(service.port());
  const struct {
    const char* name;
    std::string host;
    std::optional<std::string> origin;
    int status;
  } cases[] = {
      {"ip", "127.0.0.1:" + port, "http://127.0.0.1:" + port, 200},
      {"localhost", "localhost:" + port, "http://localhost:" + port, 200},
      {"ipv6 name", "[::1]:" + port, "http://[::1]:" + port, 200},
      {"no origin (not a page of this machine)", "127.0.0.1:" + port, std::nullopt, 403},
      {"published name", "orvane.example.test", "https://orvane.example.test", 403},
      {"published name without origin", "orvane.example.test", std::nullopt, 403},
      {"origin of another name", "127.0.0.1:" + port, "http://localhost:" + port, 403},
      {"foreign origin", "127.0.0.1:" + port, "http://evil.example", 403},
  };
  for (const auto& c : cases) {
    auto r = challenge(service, c.host, c.origin);
    ASSERT_TRUE(r) << c.name;
    // Only the three rows whose Origin is the same loopback name and port as their Host expect
    // 200. The published name is refused even when its Origin matches.
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_EQ(body_of(*r).contains("local_code"), c.status == 200) << c.name;
  }
  // The published name is served (the Host check lets it through) without the code.
  RawConnection c(service.port());
  ASSERT_TRUE(c.send("GET /api/auth/config HTTP/1.1\r\nHost: orvane.example.test\r\n\r\n"));
  auto config = c.read_response();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 200);
}

TEST(Rebinding, TheOriginCheckStillHoldsBehindTheHostCheck) {
  ServiceProcess service;
  Session session(service);
  session.sign_in("origin-behind-host@example.com");
  const std::string port = std::to_string(service.port());
  const struct {
    std::string origin;
    int status;
  } cases[] = {
      {"http://127.0.0.1:" + port, 200},
      {"http://evil.example:" + port, 403},
      {"http://localhost:" + port, 403},   // a served name, but not the one in Host
      {"https://127.0.0.1:" + port, 403},  // https only behind a proxy that says so
      {"null", 403},
  };
  for (const auto& c : cases) {
    Reply r =
        session.post("/api/items", {{"type", "capture"}, {"title", "o"}}, {{"Origin", c.origin}});
    EXPECT_EQ(r.status, c.status) << c.origin;
    // The message tells this refusal apart from the Host check, which also answers 403 but with
    // another text.
    if (c.status == 403) EXPECT_EQ(r.body["error"], "Origem da requisição inválida.") << c.origin;
  }
  // Only the first row is accepted, so one item means that the four refused posts stored nothing.
  EXPECT_EQ(DbPeek(service.data_dir()).scalar("SELECT count(*) FROM items"), 1);
}

}  // namespace

// The real service under 200 concurrent clients for 30 s at 100 000 items: a mixed load of
// item reads (60 %), list pages (20 %) and creates (20 %, each committed to disk), every
// client on one reused connection. Prints throughput, p50/p99 and errors; then kills the
// service with SIGKILL and checks in the database that every acknowledged create is there.
//
// The 30 s are measured after 5 s of the same load, reported on a line of their own. The
// service has just opened a database written behind its back (it indexes the 100 000 items
// for search before it listens), and for its first second or two it runs at about half
// speed, faulting in the file's pages and merging the fresh search index: those seconds
// alone raised the whole run's p99 by 5-14 ms. Errors and acknowledged creates count from
// the very first request.
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "load_kit.h"
#include "transport_client.h"

using namespace orvane::bench;

namespace {

constexpr int kClients = 200;
constexpr auto kWarmUp = std::chrono::seconds(5);
constexpr auto kDuration = std::chrono::seconds(30);

struct Run {
  Figures warm_up;
  Figures figures;
  Figures by_kind[3];  // item reads, list pages, creates
  std::vector<std::string> acknowledged;
};

// One keep-alive connection per client, all driven by one thread over epoll: 200 client
// threads would take a fair share of the two cores themselves, and their own scheduling
// delays would count as the service's latency.
struct Conn {
  int fd = -1;
  int client = 0;
  int number = 0;  // requests sent
  int kind = 0;    // 0 item read, 1 list page, 2 create
  std::mt19937 rng;
  std::string out, in;
  std::size_t sent = 0;
  Clock::time_point started;
};

// The status and body of the first whole answer in `in` (taken out of it), if there is one.
std::optional<std::pair<int, std::string>> take_answer(std::string& in) {
  const std::size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos || in.size() < 12) return std::nullopt;
  std::size_t length = 0;
  for (std::size_t at = in.find("\r\n"); at < end; at = in.find("\r\n", at + 2)) {
    static const std::string name = "content-length:";
    if (in.size() - at - 2 < name.size()) break;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(in[at + 2 + k])) == name[k];
    if (same) length = std::stoul(in.substr(at + 2 + name.size(), 20));
  }
  if (in.size() < end + 4 + length) return std::nullopt;
  std::pair<int, std::string> answer{std::stoi(in.substr(9, 3)), in.substr(end + 4, length)};
  in.erase(0, end + 4 + length);
  return answer;
}

Run mixed_load(int port, const Session& s, const std::vector<std::string>& ids) {
  Run run;
  const std::string common = "Host: 127.0.0.1:" + std::to_string(port) + "\r\nCookie: " + s.cookie +
                             "\r\nX-Orvane-Account: " + s.account_id + "\r\n";
  std::vector<Conn> conns(kClients);
  std::vector<RawConnection> sockets;  // closed when the run ends
  sockets.reserve(kClients);
  const int ep = epoll_create1(0);
  for (int c = 0; c < kClients; ++c) {
    conns[c].client = c;
    conns[c].rng.seed(7000 + c);
    sockets.emplace_back(port);
    if (!sockets.back().connected()) {
      std::printf("client %d cannot connect\n", c);
      std::exit(1);
    }
    conns[c].fd = sockets.back().fd();
    fcntl(conns[c].fd, F_SETFL, fcntl(conns[c].fd, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLET;
    ev.data.u32 = static_cast<uint32_t>(c);
    epoll_ctl(ep, EPOLL_CTL_ADD, conns[c].fd, &ev);
  }
  auto next_request = [&](Conn& conn) {
    const unsigned pick = conn.rng() % 10;
    conn.kind = pick < 6 ? 0 : pick < 8 ? 1 : 2;
    if (conn.kind == 0) {
      conn.out =
          "GET /api/items/" + ids[conn.rng() % ids.size()] + " HTTP/1.1\r\n" + common + "\r\n";
    } else if (conn.kind == 1) {
      conn.out = "GET /api/items?type=action&completion=open&order=due&dir=asc&limit=50&offset=" +
                 std::to_string(conn.rng() % 20 * 50) + " HTTP/1.1\r\n" + common + "\r\n";
    } else {
      const std::string body = "{\"type\":\"capture\",\"title\":\"Carga " +
                               std::to_string(conn.client) + "-" + std::to_string(conn.number) +
                               "\"}";
      conn.out =
          "POST /api/items HTTP/1.1\r\n" + common +
          "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body;
    }
    ++conn.number;
    conn.sent = 0;
    conn.started = Clock::now();
  };
  auto flush = [&](Conn& conn) {
    while (conn.sent < conn.out.size()) {
      const ssize_t n =
          ::send(conn.fd, conn.out.data() + conn.sent, conn.out.size() - conn.sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      conn.sent += static_cast<std::size_t>(n);
    }
  };

  const auto start = Clock::now();
  const auto measured_from = start + kWarmUp;
  const auto end = measured_from + kDuration;
  int open = kClients;
  for (auto& conn : conns) {
    next_request(conn);
    flush(conn);
  }
  std::vector<epoll_event> events(kClients);
  char buffer[65536];
  while (open > 0) {
    const int n = epoll_wait(ep, events.data(), kClients, 1000);
    for (int e = 0; e < n; ++e) {
      Conn& conn = conns[events[e].data.u32];
      if (conn.fd < 0) continue;
      if (events[e].events & EPOLLOUT) flush(conn);
      if (!(events[e].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) continue;
      bool closed = false;
      for (;;) {
        const ssize_t got = ::recv(conn.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
          conn.in.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
      }
      while (auto answer = take_answer(conn.in)) {
        const double ms = ms_since(conn.started);
        bool ok = answer->first == 200;
        if (ok && conn.kind == 2) {
          const auto item = nlohmann::json::parse(answer->second, nullptr, false);
          ok = !item.is_discarded() && item["item"]["id"].is_string();
          if (ok) run.acknowledged.push_back(item["item"]["id"]);
        }
        if (!ok && Client::first_failure.empty())
          Client::first_failure =
              "HTTP " + std::to_string(answer->first) + " " + answer->second.substr(0, 80);
        if (conn.started < measured_from) {
          run.warm_up.samples.push_back(ms);
          if (!ok) ++run.warm_up.errors;
        } else {
          run.figures.samples.push_back(ms);
          run.by_kind[conn.kind].samples.push_back(ms);
          if (!ok) ++run.figures.errors, ++run.by_kind[conn.kind].errors;
        }
        if (Clock::now() >= end) {
          closed = true;
          break;
        }
        next_request(conn);
        flush(conn);
      }
      if (closed) {
        if (Clock::now() < end) {
          ++run.figures.errors;
          if (Client::first_failure.empty()) Client::first_failure = "connection closed";
        }
        epoll_ctl(ep, EPOLL_CTL_DEL, conn.fd, nullptr);
        conn.fd = -1;
        --open;
      }
    }
  }
  ::close(ep);
  run.warm_up.seconds = std::chrono::duration<double>(kWarmUp).count();
  run.figures.seconds = ms_since(measured_from) / 1000;
  for (auto& kind : run.by_kind) kind.seconds = run.figures.seconds;
  return run;
}

// How many of `ids` the database holds.
std::size_t present(const std::filesystem::path& db_file, const std::vector<std::string>& ids) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT 1 FROM items WHERE id = ?", -1, &st, nullptr);
  std::size_t found = 0;
  for (const auto& id : ids) {
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) ++found;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return found;
}

}  // namespace

int main() {
  std::mt19937 rng(42);
  // The figures depend most on how many cores the service and this load share.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf(
      "orvane-service, %d clients for %lld s after %lld s of warm-up, mixed reads, "
      "lists and creates, on %d cores\n",
      kClients, static_cast<long long>(kDuration.count()), static_cast<long long>(kWarmUp.count()),
      cores);
  auto first = std::make_unique<ServiceProcess>();
  Session session(*first);
  session.sign_in("mixed@example.com");
  const std::filesystem::path data = first->release_data_dir();
  first->stop();
  first.reset();
  const auto db_file = data / "data" / "orvane.db";
  std::vector<std::string> ids, people;
  seed(db_file, session.account_id, 0, 100000, rng, ids, people);

  auto service = std::make_unique<ServiceProcess>(data, ServiceProcess::Options{});
  Run run = mixed_load(service->port(), session, ids);
  report("warm-up: the first " + std::to_string(kWarmUp.count()) + " s after the start",
         run.warm_up);
  report("mixed load, 200 clients, 100 000 items", run.figures);
  report("  of which item reads", run.by_kind[0]);
  report("  of which list pages", run.by_kind[1]);
  report("  of which creates", run.by_kind[2]);
  // Acknowledged means on disk: a crash right now loses none of them.
  service->kill_hard();
  service.reset();
  const std::size_t found = present(db_file, run.acknowledged);
  std::printf("acknowledged creates: %zu, present after SIGKILL: %zu%s\n", run.acknowledged.size(),
              found, found == run.acknowledged.size() ? "" : "  <-- LOST WRITES");
  std::filesystem::remove_all(data);
  return found == run.acknowledged.size() ? 0 : 1;
}

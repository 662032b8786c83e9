// The HTTP transport under load, before and after: the cpp-httplib server the service
// runs on today (a stand-in here, configured as the service configures it: Debian's
// 0.11.4 defaults plus the 12 MiB body limit) against the Beast-based server, both
// in this process on loopback, both answering a small JSON body.
//   1. small answers on one reused connection: p50/p99
//   2. 200 concurrent keep-alive clients for ORVANE_BENCH_SECONDS (default 30) each:
//      throughput, p50/p99, errors (refused or reset connects, timeouts, non-200)
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/server/server.h"
#include "transport_client.h"

using orvane::test::RawConnection;
using Clock = std::chrono::steady_clock;
namespace http = orvane::service::http;

namespace {

const std::string kAnswer = R"({"ok":true,"items":[]})";

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double at(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * (v.size() - 1))];
}

// One request on `conn` (reconnecting when the server closed it); latency in ms or < 0.
double one_request(std::unique_ptr<RawConnection>& conn, int port, bool& error) {
  const auto start = Clock::now();
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!conn || !conn->connected()) conn = std::make_unique<RawConnection>(port);
    if (!conn->connected()) break;
    if (!conn->send("GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) {
      conn.reset();
      continue;  // closed between requests: a client retries on a new connection
    }
    auto r = conn->read_response(std::chrono::seconds(10));
    if (!r) {
      // Closed by the server after its per-connection request cap, or timed out.
      const bool closed = conn->peer_closed();
      conn.reset();
      if (closed && attempt == 0) continue;
      break;
    }
    if (r->header("connection") == "close") conn.reset();
    if (r->status != 200) break;
    return ms_since(start);
  }
  error = true;
  conn.reset();
  return -1;
}

struct Load {
  double throughput = 0, p50 = 0, p99 = 0, max = 0;
  long ok = 0, errors = 0;
};

Load run_load(int port, int clients, double seconds) {
  std::mutex mutex;
  std::vector<double> all;
  std::atomic<long> errors{0};
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      std::vector<double> mine;
      std::unique_ptr<RawConnection> conn;
      while (Clock::now() < end) {
        bool error = false;
        const double ms = one_request(conn, port, error);
        if (error)
          ++errors;
        else
          mine.push_back(ms);
      }
      std::lock_guard lock(mutex);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  Load l;
  l.ok = static_cast<long>(all.size());
  l.errors = errors;
  l.throughput = l.ok / seconds;
  l.p50 = at(all, 0.5);
  l.p99 = at(all, 0.99);
  l.max = all.empty() ? 0 : all.back();
  return l;
}

struct Sequential {
  double p50 = 0, p99 = 0;
  long errors = 0;
};

Sequential run_sequential(int port, int count) {
  std::vector<double> v;
  long errors = 0;
  std::unique_ptr<RawConnection> conn;
  for (int i = 0; i < count; ++i) {
    bool error = false;
    const double ms = one_request(conn, port, error);
    if (error)
      ++errors;
    else
      v.push_back(ms);
  }
  return {at(v, 0.5), at(v, 0.99), errors};
}

class HttplibStandIn {
 public:
  HttplibStandIn() {
    server_.set_payload_max_length(12 * 1024 * 1024);
    server_.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kAnswer, "application/json; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttplibStandIn() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

class BeastServer {
 public:
  BeastServer() {
    http::ServerOptions o;
    // All bench clients share one address; the default cap of 64 would refuse most.
    o.max_connections_per_address = 1024;
    server_ = std::make_unique<http::Server>(o);
    server_->router().get("/ping", [](const http::Request&, http::Response& res) {
      res.set_content(kAnswer, "application/json; charset=utf-8");
    });
    if (!server_->listen()) std::abort();
    server_->start();
  }
  int port() const { return server_->port(); }

 private:
  std::unique_ptr<http::Server> server_;
};

template <class S>
void bench(const char* name, double seconds, int clients) {
  S server;
  const Sequential seq = run_sequential(server.port(), 1000);
  std::printf(
      "%-18s reused connection, 1000 small answers: p50 %7.3f ms  p99 %7.3f ms  errors %ld\n", name,
      seq.p50, seq.p99, seq.errors);
  std::fflush(stdout);
  const Load l = run_load(server.port(), clients, seconds);
  std::printf(
      "%-18s %d clients for %.0f s: %8.0f req/s  p50 %8.3f ms  p99 %8.3f ms  max %8.1f ms  "
      "ok %ld  errors %ld\n",
      name, clients, seconds, l.throughput, l.p50, l.p99, l.max, l.ok, l.errors);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const char* env = std::getenv("ORVANE_BENCH_SECONDS");
  const double seconds = env ? std::atof(env) : 30;
  constexpr int kClients = 200;
  std::printf("HTTP transport, trivial handler, loopback, %u cores\n",
              std::thread::hardware_concurrency());
  bench<HttplibStandIn>("before (httplib)", seconds, kClients);
  bench<BeastServer>("after (beast)", seconds, kClients);
  return 0;
}

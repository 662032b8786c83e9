#pragma once
// The service's HTTP/1.1 server over Boost.Beast. One or two threads do all socket I/O;
// handlers run on separate fixed pools of workers (reads, writes), so a slow, idle or trickling
// client costs a socket and a little memory, never a worker. Every phase of a request has an
// overall deadline, connections are capped per client address and in total, and bodies
// per route.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/server/expected.h"
#include "http/server/host_check.h"
#include "http/server/router.h"

namespace orvane::service::http {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;        // 0: any free port (see Server::port())
  int io_threads = 0;  // 0: one per core, at most two
  // Handlers of GET and HEAD, which only read.
  int workers = 0;  // 0: one per core, at least two
  // Their niceness, above the rest of the process: when the processors are all busy,
  // the one thread that commits every change gets the larger share, so changes do not
  // queue behind reads, which run in parallel and absorb it. Measured with 200 clients on
  // two cores: the slowest hundredth of all requests took 2.3-2.5 times the mean instead
  // of 2.6-3.3 times, and changes' median fell by about half.
  int workers_nice = 4;
  // Handlers of every other method. They mostly wait for the writer's next commit, so
  // they get their own pool: a burst of writes never leaves the reads without a worker.
  int write_workers = 0;  // 0: 2 × workers
  // From accept (or from a kept-alive request's first byte) to the end of its head.
  std::chrono::milliseconds header_timeout{10'000};
  // For a whole body, once its head is read.
  std::chrono::milliseconds body_timeout{60'000};
  // Waiting for the next request on a kept-alive connection.
  std::chrono::milliseconds idle_timeout{60'000};
  // For writing a whole answer.
  std::chrono::milliseconds write_timeout{60'000};
  std::size_t max_connections = 10'000;
  std::size_t max_connections_per_address = 256;
  std::size_t header_limit = 64 * 1024;
  std::size_t body_limit = 12 * 1024 * 1024;  // routes may set their own
};

// Runs before routing, on a worker; returns true when it answered the request itself.
using PreRouting = std::function<bool(const Request&, Response&)>;

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Routes, fallback and hooks are set before start().
  Router& router();
  // Requests whose Host it does not allow get a 403 before their body is read.
  void set_host_check(HostCheck check);
  void set_pre_routing(PreRouting hook);

  // Binds and listens with the system's largest backlog; the message says why not.
  Expected<int, std::string> listen();
  int port() const;
  void start();  // I/O threads and workers; returns at once
  void stop();   // closes every connection and joins the threads; idempotent
  std::size_t open_connections() const;

  struct State;  // defined in server_state.h, for the server's own parts

 private:
  std::shared_ptr<State> state_;
};

// The kernel's upper bound on a listen backlog (net.core.somaxconn), SOMAXCONN failing that.
int system_listen_backlog();

}  // namespace orvane::service::http

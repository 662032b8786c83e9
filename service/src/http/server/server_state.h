#pragma once
// What the server's parts share. Private to server.cpp and connection.cpp.
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "http/server/connection_limits.h"
#include "http/server/server.h"
#include "http/server/worker_pool.h"

namespace orvane::service::http {

namespace net = boost::asio;

struct Server::State {
  explicit State(ServerOptions o);

  ServerOptions options;
  Router router;
  std::optional<HostCheck> host_check;
  PreRouting pre_routing;
  std::shared_ptr<ConnectionLimits> limits;
  std::size_t largest_body = 0;               // fixed at start()
  std::unique_ptr<WorkerPool> workers;        // GET and HEAD
  std::unique_ptr<WorkerPool> write_workers;  // every other method
  std::vector<std::thread> io_threads;
  std::atomic<bool> started{false}, stopped{false};
  int port = 0;
  // The transport: pending handlers own the connections, and a connection uses
  // everything above. stop() destroys it, so no connection (nor what its answer holds,
  // such as a database lease) outlives the server's stop.
  struct Transport {
    net::io_context ioc;
    net::executor_work_guard<net::io_context::executor_type> work{ioc.get_executor()};
    net::ip::tcp::acceptor acceptor{ioc};
    net::steady_timer accept_backoff{ioc};
  };
  std::unique_ptr<Transport> transport = std::make_unique<Transport>();
};

}  // namespace orvane::service::http

#include "http/server/server.h"

#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "http/server/connection.h"
#include "http/server/server_state.h"

namespace orvane::service::http {

using net::ip::tcp;

namespace {

// The cores this process may run on: under a cpuset (a container, taskset, a systemd
// AllowedCPUs) that is fewer than the machine has, and one worker per core means these.
int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Writes an IPv4 client that arrives through an IPv6 socket (a v4-mapped address) in its plain
// IPv4 form, so both forms count against the same per-address limit.
std::string address_text(const net::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

// Keeps one accept pending: the handler deals with its socket and then calls this again. A path
// that returns without doing so ends the loop, which is wanted only on stop; the error path
// resumes through the timer.
void do_accept(Server::State& s) {
  s.transport->acceptor.async_accept(
      net::make_strand(s.transport->ioc), [&s](boost::system::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || s.stopped) return;
        if (ec) {
          // Out of descriptors and the like: wait a little instead of spinning.
          s.transport->accept_backoff.expires_after(std::chrono::milliseconds(50));
          s.transport->accept_backoff.async_wait([&s](boost::system::error_code e) {
            if (!e) do_accept(s);
          });
          return;
        }
        // Answers are written in one piece and often small: without this they wait on the
        // peer's delayed ACK (~40 ms) whenever a connection is reused.
        socket.set_option(tcp::no_delay(true), ec);
        // This call overwrites ec, so a failed no_delay does not cost the client its connection;
        // only a peer that is already gone does.
        const auto peer = socket.remote_endpoint(ec);
        if (!ec) {
          const std::string address = address_text(peer.address());
          std::unique_ptr<ConnectionLimits::Ticket> ticket;
          const auto verdict = s.limits->admit(address, ticket);
          // When the total is full the socket is closed unanswered as it leaves scope. A full
          // address still gets a Connection, with start told of it by the flag.
          if (verdict != ConnectionLimits::Verdict::TotalFull) {
            std::make_shared<Connection>(std::move(socket), s, std::move(ticket), address,
                                         peer.port())
                ->start(verdict == ConnectionLimits::Verdict::AddressFull);
          }
        }
        do_accept(s);
      });
}

}  // namespace

int system_listen_backlog() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int value = 0;
  if (in >> value && value > 0) return value;
  return SOMAXCONN;
}

Server::State::State(ServerOptions o)
    : options(std::move(o)),
      limits(std::make_shared<ConnectionLimits>(options.max_connections,
                                                options.max_connections_per_address)) {}

Server::Server(ServerOptions options) : state_(std::make_shared<State>(std::move(options))) {}

Server::~Server() {
  stop();
}

Router& Server::router() {
  return state_->router;
}
void Server::set_host_check(HostCheck check) {
  state_->host_check = std::move(check);
}
void Server::set_pre_routing(PreRouting hook) {
  state_->pre_routing = std::move(hook);
}
int Server::port() const {
  return state_->port;
}
std::size_t Server::open_connections() const {
  return state_->limits->total();
}

Expected<int, std::string> Server::listen() {
  State& s = *state_;
  boost::system::error_code ec;
  net::ip::address address = net::ip::make_address(s.options.host, ec);
  if (ec) {
    // The host is not a literal address, so it is resolved by name, blocking the caller, and the
    // first result is used.
    tcp::resolver resolver(s.transport->ioc);
    const auto found = resolver.resolve(s.options.host, std::to_string(s.options.port), ec);
    if (ec || found.empty())
      return unexpected("cannot resolve " + s.options.host + ": " + ec.message());
    address = found.begin()->endpoint().address();
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(s.options.port));
  const std::string where = s.options.host + ":" + std::to_string(s.options.port);
  // Each step runs only if the one before succeeded, so ec keeps the first failure for the message
  // below.
  s.transport->acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.transport->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.transport->acceptor.bind(endpoint, ec);
  // A burst of new connections waits in the kernel's queue instead of being reset.
  if (!ec) s.transport->acceptor.listen(system_listen_backlog(), ec);
  if (ec) return unexpected("cannot listen on " + where + ": " + ec.message());
  // Read back from the socket because port 0 lets the kernel choose.
  s.port = s.transport->acceptor.local_endpoint().port();
  return s.port;
}

void Server::start() {
  State& s = *state_;
  if (s.started.exchange(true)) return;
  // Computed once, so a route added after this would not be counted.
  s.largest_body = s.router.largest_body_limit(s.options.body_limit);
  // With the defaults, one core gives 2 read workers, 1 I/O thread and 4 write workers; eight
  // cores give 8, 2 and 16.
  const int workers = s.options.workers > 0 ? s.options.workers : std::max(2, cores());
  const int io = s.options.io_threads > 0 ? s.options.io_threads : std::min(2, cores());
  const int write_workers = s.options.write_workers > 0 ? s.options.write_workers : 2 * workers;
  s.workers = std::make_unique<WorkerPool>(workers, "http-read", s.options.workers_nice);
  s.write_workers = std::make_unique<WorkerPool>(write_workers, "http-write");
  // Posted after both pools exist, so no connection is accepted before there are workers for it.
  net::post(s.transport->ioc, [&s] { do_accept(s); });
  for (int i = 0; i < io; ++i)
    s.io_threads.emplace_back([&s] {
      pthread_setname_np(pthread_self(), "http-io");
      s.transport->ioc.run();
    });
}

void Server::stop() {
  State& s = *state_;
  // A server that was never started leaves stopped unset; after a start, only the first caller
  // goes on.
  if (!s.started || s.stopped.exchange(true)) return;
  // The acceptor, its timer and the connections all close with the transport below.
  s.transport->ioc.stop();
  // These joins mean stop() must not be called from an I/O thread, which would be joining itself.
  for (auto& t : s.io_threads) t.join();
  // Handlers already running finish; queued ones are dropped with their connections,
  // then every connection still waiting on the network goes with the transport.
  s.workers.reset();
  s.write_workers.reset();
  s.transport.reset();
}

}  // namespace orvane::service::http

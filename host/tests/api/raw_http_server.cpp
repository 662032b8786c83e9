/*
 * Serves HTTP on a loopback port and sends the handler's bytes out unchanged, so a test can also
 * produce broken answers. The constructor starts an accept thread running serve, which gives each
 * connection a thread of its own; handle reads one request, logs it, calls the handler and sends
 * the answer. The request list, event log and worker list are shared under one mutex, and tests
 * read copies of the first two. The destructor returns only after the connection threads have
 * finished.
 */
#include "raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace orvane::host::testing {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// One send may take only part of the data, so it loops over the rest. MSG_NOSIGNAL makes a client
// that has gone away show up as false instead of a SIGPIPE that would end the test process.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

// Returns the first match, ignoring case. An absent header and an empty one both give "", so
// has_header is needed to tell them apart.
std::string RawRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return value;
  return "";
}

bool RawRequest::has_header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return true;
  return false;
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname below reads the number back. The thread starts
  // last, when the socket is already listening.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0)
    throw std::runtime_error("test server: cannot listen on loopback");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
  // The flag is set before the shutdown wakes the accept loop. The socket is closed only after the
  // join, so its descriptor number cannot be reused while the loop still polls it.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

std::vector<RawRequest> RawHttpServer::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

std::vector<std::string> RawHttpServer::events() const {
  std::lock_guard guard(mutex_);
  return events_;
}

std::string RawHttpServer::response(int status, std::string_view body,
                                    const std::vector<std::string>& extra,
                                    std::string_view reason) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  for (const auto& line : extra) out += line + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

void RawHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 100 ms limit makes the loop look at the stop flag even when no client connects.
    if (::poll(&waiting, 1, 100) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // A thread per connection, so requests that overlap are seen overlapping.
    std::lock_guard guard(mutex_);
    workers_.emplace_back([this, client] {
      handle(client);
      ::close(client);
    });
  }
  std::vector<std::thread> workers;
  {
    // The list is moved out under the lock but joined without it, since a worker needs the same
    // mutex to log its events and would otherwise deadlock with this thread.
    std::lock_guard guard(mutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
}

void RawHttpServer::handle(int client) {
  std::string data;
  char chunk[65536];
  std::size_t head_end = std::string::npos;
  // A read can end anywhere, even inside the blank line, so the whole buffer is searched again
  // each time. A client that closes before the head is complete leaves no record.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
    if (got <= 0) return;
    data.append(chunk, static_cast<std::size_t>(got));
  }

  RawRequest request;
  const std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  request.method = request_line.substr(0, first_space);
  // For "GET /api/x HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
  // position 4.
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  while (line_end != std::string::npos && line_end < head.size()) {
    const std::size_t start = line_end + 2;
    // The head was cut before its final line break, so the last header finds none; it is still
    // stored, and then the loop ends.
    line_end = head.find("\r\n", start);
    const std::string line =
        head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request.headers.emplace_back(line.substr(0, colon), value);
  }

  const std::string length_text = request.header("Content-Length");
  const std::size_t length = length_text.empty() ? 0 : std::stoul(length_text);
  // The reads above may already have taken in part of the body; only the remainder is fetched
  // below.
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    request.body.append(chunk, static_cast<std::size_t>(got));
  }

  {
    // Logged after the body is read and before the handler runs, so a slow handler shows up as
    // arrived but not yet answered.
    std::lock_guard guard(mutex_);
    requests_.push_back(request);
    events_.push_back("arrived " + request.target);
  }
  const std::string answer = handler_(request);
  // Noted before the last byte leaves, so the client cannot have read the whole answer
  // (and gone on to its next request) before the log says so.
  const std::string_view all(answer);
  send_all(client, all.substr(0, all.empty() ? 0 : all.size() - 1));
  {
    std::lock_guard guard(mutex_);
    events_.push_back("answered " + request.target);
  }
  send_all(client, all.substr(all.empty() ? 0 : all.size() - 1));
}

}  // namespace orvane::host::testing

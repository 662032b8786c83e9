#pragma once
// A raw HTTP/1.1 client over a plain socket, for tests and benches that need to send bytes
// no ordinary client would (malformed heads, pipelines, trickles).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::test {

struct RawResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return {};
  }
};

class RawConnection {
 public:
  explicit RawConnection(int port, bool nodelay = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      error_ = errno;
      ::close(fd_);
      fd_ = -1;
    }
    int one = 1;
    if (fd_ >= 0 && nodelay) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(RawConnection&& o) noexcept
      : fd_(std::exchange(o.fd_, -1)), error_(o.error_), pending_(std::move(o.pending_)) {}
  RawConnection(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  int error() const { return error_; }  // errno of the last failure

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        error_ = errno;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // One answer; `head_request`: the answer to HEAD carries a length but no body.
  std::optional<RawResponse> read_response(
      std::chrono::milliseconds timeout = std::chrono::seconds(10), bool head_request = false) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!fill(deadline)) return std::nullopt;
    RawResponse r;
    const std::string head = pending_.substr(0, end);
    pending_.erase(0, end + 4);
    std::size_t line_end = head.find("\r\n");
    const std::string status_line = head.substr(0, line_end);
    if (status_line.size() < 12) return std::nullopt;
    r.status = std::stoi(status_line.substr(9, 3));
    while (line_end != std::string::npos) {
      const std::size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      const std::string line = head.substr(start, line_end - start);
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      r.headers.emplace_back(name, line.substr(v));
    }
    if (r.status == 100) return read_response(timeout, head_request);
    const std::string length = r.header("content-length");
    const std::size_t n = length.empty() || head_request ? 0 : std::stoul(length);
    while (pending_.size() < n)
      if (!fill(deadline)) return std::nullopt;
    r.body = pending_.substr(0, n);
    pending_.erase(0, n);
    return r;
  }

  // Whether the peer closes (or resets) the connection within `timeout`; data that
  // arrives meanwhile is kept for read_response.
  bool closed_within(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
      if (!fill(deadline)) return eof_;
    return false;
  }

  // Open from our side's view: nothing says the peer closed it.
  bool still_open() {
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }

  int fd() const { return fd_; }
  bool peer_closed() const { return eof_; }

 private:
  // Reads more; false on close, error or timeout (eof_ set on close or reset).
  bool fill(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[16384];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      if (n < 0) error_ = errno;
      eof_ = true;
      return false;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  int error_ = 0;
  bool eof_ = false;
  std::string pending_;
};

// Opens `clients` connections at once (every connect in flight before the first is
// accepted, so they wait in the listen backlog), sends `request` on each and answers how
// many got a complete answer starting with `expected` ("HTTP/1.1 200") and how many
// connections failed (refused or reset) on the way.
struct BurstResult {
  int answered = 0;
  int failed = 0;
};
inline BurstResult burst_of_connects(int port, int clients, const std::string& request,
                                     std::string_view expected = "HTTP/1.1 200") {
  BurstResult result;
  std::vector<int> fds;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < clients; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      ++result.failed;
      continue;
    }
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno != EINPROGRESS) {
      ++result.failed;
      ::close(fd);
      continue;
    }
    fds.push_back(fd);
  }
  std::vector<int> sent;
  for (int fd : fds) {
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 10000);
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (err != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
      ++result.failed;
      ::close(fd);
      continue;
    }
    sent.push_back(fd);
  }
  for (int fd : sent) {
    std::string got;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0) ++result.failed;
      if (n <= 0) break;
      got.append(buf, n);
    }
    if (got.rfind(expected, 0) == 0) ++result.answered;
    ::close(fd);
  }
  return result;
}

inline std::string get_request(std::string_view path, std::string_view extra = "") {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extra) +
         "\r\n";
}

}  // namespace orvane::test

#pragma once
// A loopback HTTP/1.1 server for the tests, with byte-level control over the answers:
// each request is handed to a handler that returns the exact response bytes.
// One request per connection (the answer closes it), each on its own thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::host::testing {

struct RawRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header with this name (compared ignoring case), or "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class RawHttpServer {
 public:
  using Handler = std::function<std::string(const RawRequest&)>;

  explicit RawHttpServer(Handler handler);
  ~RawHttpServer();

  std::uint16_t port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<RawRequest> requests() const;
  // Log of "arrived <target>" (whole request read) and "answered <target>" (all but the last
  // byte of the answer sent) lines, in the order they happened.
  std::vector<std::string> events() const;

  // Builds a response; `extra` holds complete header lines without their CRLF.
  static std::string response(int status, std::string_view body,
                              const std::vector<std::string>& extra = {},
                              std::string_view reason = "OK");

 private:
  void serve();
  void handle(int client);

  Handler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::vector<std::string> events_;
};

}  // namespace orvane::host::testing

#pragma once
// Which Host names this service answers to. A page that rebinds its own DNS name to
// 127.0.0.1 reaches the service with its own name in Host (and a matching Origin), so
// only the names the service is really served under are let through.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::service::http {

class HostCheck {
 public:
  // `listen_host` and `port`: where the service listens; `public_origin`: the origin it is
  // published under behind a proxy (e.g. "https://orvane.example.com"), if any.
  HostCheck(std::string_view listen_host, int port,
            std::optional<std::string_view> public_origin = std::nullopt);
  bool allows(std::string_view host_header) const;
  const std::vector<std::string>& names() const { return names_; }

 private:
  void add(std::string_view host, int port, int default_port);
  std::vector<std::string> names_;  // lower case, "host:port" and bare "host" for a default port
};

// "localhost", "127.x.x.x" or "[::1]", with or without a port.
bool is_loopback_host(std::string_view host_header);
// Origin "http://" or "https://" followed by a loopback host.
bool is_loopback_origin(std::string_view origin);
// Both present and both loopback: the only requests that may be handed a local sign-in code.
bool is_loopback_request(std::string_view host_header, std::optional<std::string_view> origin);

}  // namespace orvane::service::http

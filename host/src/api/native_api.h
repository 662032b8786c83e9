#pragma once
// The service proxy behind the page's `api_request` command.
// Plain C++ over libcurl; the keyring comes from the platform layer.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/session_store.h"

namespace orvane::host {

struct ApiRequest {
  std::string path;
  std::string method;
  // Kept in the order the page's JSON object listed them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct ApiResponse {
  std::uint16_t status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// Reads the `request` argument of the command; the message is the dispatcher's own
// argument error for a record of the wrong shape.
std::expected<ApiRequest, std::string> parse_api_request(const nlohmann::ordered_json& value);
// Fields in the order status, headers, body.
nlohmann::ordered_json to_json(const ApiResponse& response);

// Build settings the proxy needs, taken from the compiled-in configuration.
struct NativeApiSettings {
  std::string origin;  // the configured service origin, e.g. "http://127.0.0.1:4870/"
  std::string
      production_origin;  // the vendor's https origin; the only non-loopback origin accepted
  std::string
      identifier;  // application identifier; the keyring item's service is identifier + ".session"
  std::string version;  // the user agent is "Orvane-Linux/" + version
};

class NativeApi {
 public:
  // Checks the origin and loads the saved session from `keyring`, where it also keeps it.
  static std::expected<std::shared_ptr<NativeApi>, std::string> create(
      const NativeApiSettings& settings, std::shared_ptr<Keyring> keyring);

  // One exchange; blocks the calling worker thread (never call it on the GTK main thread).
  // Exchanges run one at a time in the order callers arrived.
  std::expected<ApiResponse, std::string> request(const ApiRequest& request);

  ~NativeApi();
  NativeApi(const NativeApi&) = delete;
  NativeApi& operator=(const NativeApi&) = delete;

  struct Impl;

 private:
  explicit NativeApi(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The command body: checks the calling window's label, then runs the exchange.
// Blocking; the dispatcher calls it on a worker thread.
std::expected<ApiResponse, std::string> api_request(std::string_view window_label, NativeApi& api,
                                                    const ApiRequest& request);

}  // namespace orvane::host

// Proxy overhead per request: the same GET to a keep-alive loopback server through NativeApi
// and directly with one reused libcurl handle. Prints p50 and p99 of each, and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include <httplib.h>

#include "api/native_api.h"
#include "config/app_config.h"
#include "shell/secret_service.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

double percentile(std::vector<double> samples, double p) {
  std::ranges::sort(samples);
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

}  // namespace

int main() {
  constexpr int kWarmup = 50;
  constexpr int kSamples = 2000;
  const std::string body(2048, 'x');
  httplib::Server server;
  // Without it, header and body leave in two segments and delayed ACKs dominate the timings.
  server.set_tcp_nodelay(true);
  server.Get("/api/items", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  // Already listening after the bind; connections wait until the loop runs.
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string origin = "http://127.0.0.1:" + std::to_string(port) + "/";

  // Identifier of a throw-away keyring item: the proxy reads it once at start.
  auto api = orvane::host::NativeApi::create(
      {origin, "https://app.orvane.com/", "org.orvane.bench",
       std::string(orvane::host::config::version)},
      std::make_shared<orvane::host::shell::SecretServiceKeyring>());
  if (!api) {
    std::fprintf(stderr, "proxy_bench: %s\n", api.error().c_str());
    server.stop();
    serving.join();
    return 1;
  }

  CURL* easy = curl_easy_init();
  std::string received;
  const std::string url = origin + "api/items";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);

  const orvane::host::ApiRequest request{"/api/items", "GET", {{"Accept", "application/json"}}, {}};
  std::vector<double> direct, proxied;
  for (int i = 0; i < kWarmup + kSamples; ++i) {
    // Alternate, so both see the same machine load.
    received.clear();
    auto start = Clock::now();
    curl_easy_perform(easy);
    auto middle = Clock::now();
    const auto response = api_request("main", **api, request);
    auto end = Clock::now();
    if (!response || received.size() != body.size()) {
      std::fprintf(stderr, "proxy_bench: request failed\n");
      server.stop();
      serving.join();
      return 1;
    }
    if (i < kWarmup) continue;
    direct.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
    proxied.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
  }
  curl_easy_cleanup(easy);
  server.stop();
  serving.join();

  const double d50 = percentile(direct, 0.5), d99 = percentile(direct, 0.99);
  const double p50 = percentile(proxied, 0.5), p99 = percentile(proxied, 0.99);
  std::printf("proxy overhead (%d GETs, 2 KiB body, loopback, kept-alive connection)\n", kSamples);
  std::printf("  direct libcurl  p50 %8.1f us  p99 %8.1f us\n", d50, d99);
  std::printf("  NativeApi       p50 %8.1f us  p99 %8.1f us\n", p50, p99);
  std::printf("  ratio           p50 %8.2f x   p99 %8.2f x\n", p50 / d50, p99 / d99);
  return 0;
}

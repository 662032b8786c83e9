// MCP tools/call against the same operation over its REST route, side by side, with one
// API key and one keep-alive client each: a search over 2 000 items (a read) and a
// capture (a durable write). Goal: the MCP call's p50 at most 1.5× the REST call's; the
// program exits 1 when a pair misses it.
#include <httplib.h>

#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "load_kit.h"

using namespace orvane::bench;

namespace {

constexpr int kItems = 2000;
constexpr int kSamples = 300;
constexpr double kGoal = 1.5;

double p50(std::vector<double> s) {
  std::sort(s.begin(), s.end());
  return s.empty() ? 0 : s[s.size() / 2];
}

Figures timed(const std::function<bool()>& request) {
  Figures f;
  for (int i = 0; i < 20; ++i) request();  // warm the statement caches and the connection
  const auto start = Clock::now();
  for (int i = 0; i < kSamples; ++i) {
    const auto t = Clock::now();
    if (!request()) ++f.errors;
    f.samples.push_back(ms_since(t));
  }
  f.seconds = ms_since(start) / 1000;
  return f;
}

}  // namespace

int main() {
  ServiceProcess service;
  Session owner(service);
  owner.sign_in("mcp-bench@example.com");
  for (const char* op : {"capture.create", "item.create"})
    owner.put(std::string("/api/autonomy/") + op, {{"allowed", true}, {"note", ""}});
  const std::string token =
      owner.post("/api/agents", {{"name", "bench"}, {"permissions", {{"gtd", "write"}}}})
          .body["token"];
  for (int i = 0; i < kItems; ++i)
    owner.post("/api/items", {{"type", "action"},
                              {"title", kWords[i % kWords.size()] + " " + std::to_string(i)}});

  httplib::Client rest("127.0.0.1", service.port());
  httplib::Client mcp("127.0.0.1", service.port());
  // Without TCP_NODELAY a body sent after its head waits out the server's delayed ACK
  // (40 ms), which would measure the client's socket, not the service.
  for (auto* c : {&rest, &mcp}) {
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
  }
  const httplib::Headers auth = {{"Authorization", "Bearer " + token},
                                 {"Accept", "application/json, text/event-stream"}};
  int n = 0;
  auto rpc = [&](const std::string& tool, const nlohmann::json& args) {
    const nlohmann::json msg = {{"jsonrpc", "2.0"},
                                {"id", ++n},
                                {"method", "tools/call"},
                                {"params", {{"name", tool}, {"arguments", args}}}};
    auto r = mcp.Post("/mcp", auth, msg.dump(), "application/json");
    return r && r->status == 200 && r->body.find("\"result\"") != std::string::npos;
  };

  bool ok = true;
  auto pair = [&](const std::string& name, Figures r, Figures m) {
    report("REST " + name, r);
    report("MCP  " + name, m);
    const double ratio = p50(m.samples) / std::max(p50(r.samples), 1e-6);
    std::printf("%-44s %.2fx (goal <= %.1fx)\n", ("MCP/REST " + name).c_str(), ratio, kGoal);
    if (ratio > kGoal || r.errors || m.errors) ok = false;
  };
  pair("search 'proposta' (limit 50)", timed([&] {
         auto r = rest.Get("/api/items?q=proposta&limit=50", auth);
         return r && r->status == 200;
       }),
       timed([&] {
         return rpc("search_items", {{"query", "proposta"}, {"limit", 50}});
       }));
  int c = 0;
  pair("capture", timed([&] {
         const nlohmann::json body = {{"text", "rest capture " + std::to_string(++c)}};
         auto r = rest.Post("/api/captures", auth, body.dump(), "application/json");
         return r && r->status == 200;
       }),
       timed([&] {
         return rpc("capture", {{"text", "mcp capture " + std::to_string(++c)}});
       }));
  return ok ? 0 : 1;
}

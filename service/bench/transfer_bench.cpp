// Export and import at scale: the JSON export of an account of 100 000 items (the
// service's peak memory while it streams it), and an import of 5 000 items into a fresh
// account. Targets: export ≤ 2 s, import ≤ 1 s; the program exits 1 when one is missed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "load_kit.h"

using namespace orvane::bench;

namespace {

// A field of /proc/PID/status in kB ("VmHWM", "VmRSS").
long status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Resets the peak so that VmHWM afterwards is the peak of what follows.
void reset_peak(pid_t pid) {
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

json import_document(int items, std::mt19937& rng) {
  json doc = {{"source", "bench-" + std::to_string(rng())},
              {"items", json::array()},
              {"relations", json::array()}};
  for (int i = 0; i < items; ++i) {
    const std::string id = "item-" + std::to_string(i);
    json item = {{"id", id},
                 {"type", i % 10 == 0 ? "waiting" : "action"},
                 {"title", kWords[rng() % kWords.size()] + " " + std::to_string(i)},
                 {"content", "detalhes do item " + std::to_string(i)},
                 {"tags", {kWords[rng() % kWords.size()]}},
                 {"created_at", "2026-01-01T10:00:00.000Z"},
                 {"updated_at", "2026-01-02T10:00:00.000Z"},
                 {"history",
                  {{{"id", "e" + std::to_string(i)},
                    {"kind", "created"},
                    {"at", "2026-01-01T10:00:00.000Z"},
                    {"actor", "Bench"}}}}};
    if (i % 5 == 0)
      item["notes"] = {{{"id", "n" + std::to_string(i)},
                        {"content", "## Nota\n\n- ponto"},
                        {"created_at", "2026-01-01T10:00:00.000Z"},
                        {"updated_at", "2026-01-01T10:00:00.000Z"}}};
    doc["items"].push_back(std::move(item));
    if (i > 0 && i % 7 == 0)
      doc["relations"].push_back(
          {{"from_id", id}, {"to_id", "item-" + std::to_string(i - 1)}, {"kind", "depends_on"}});
  }
  return doc;
}

}  // namespace

int main() {
  std::mt19937 rng(15);
  std::printf("export of 100 000 items and import of 5 000 items\n");
  const Account account = new_account("bench@example.com");
  std::vector<std::string> ids, people;
  seed(account.data / "data" / "orvane.db", account.id, 0, 100000, rng, ids, people);

  ServiceProcess service(account.data, {});
  const long idle_kb = status_kb(service.pid(), "VmRSS");

  httplib::Client http("127.0.0.1", service.port());
  http.set_read_timeout(120, 0);
  const httplib::Headers headers = {{"Cookie", account.cookie}, {"X-Orvane-Account", account.id}};
  std::vector<double> export_ms;
  std::size_t bytes = 0;
  long peak_kb = 0;
  // VmHWM counts the connections' page caches too; the anonymous memory (heap: the page
  // caches and what the export itself holds) is sampled on the side.
  std::atomic<long> peak_anon_kb = 0;
  int errors = 0;
  for (int run = 0; run < 3; ++run) {
    reset_peak(service.pid());
    bytes = 0;
    std::atomic<bool> done = false;
    std::thread sampler([&] {
      while (!done) {
        peak_anon_kb = std::max(peak_anon_kb.load(), status_kb(service.pid(), "RssAnon"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    const auto start = Clock::now();
    // The client throws the body away as it arrives: only the service's memory counts.
    auto r = http.Get("/api/export?format=json", headers, [&](const char*, std::size_t n) {
      bytes += n;
      return true;
    });
    export_ms.push_back(ms_since(start));
    done = true;
    sampler.join();
    if (!r || r->status != 200) ++errors;
    peak_kb = std::max(peak_kb, status_kb(service.pid(), "VmHWM"));
  }

  // Imports of 5 000 items, each into a fresh account: on this service (a database
  // holding the 100 000 items above) and on a fresh service (a new database).
  auto imports = [&](ServiceProcess& into, const std::string& tag) {
    std::vector<double> ms;
    for (int run = 0; run < 3; ++run) {
      Session fresh(into);
      fresh.sign_in("import-" + tag + std::to_string(run) + "@example.com");
      const std::string body = import_document(5000, rng).dump();
      httplib::Client client("127.0.0.1", into.port());
      client.set_read_timeout(120, 0);
      const httplib::Headers h = {{"Cookie", fresh.cookie},
                                  {"X-Orvane-Account", fresh.account_id},
                                  {"Origin", into.origin()},
                                  {"Idempotency-Key", "bench-" + std::to_string(run)}};
      const auto start = Clock::now();
      auto r = client.Post("/api/import", h, body, "application/json");
      ms.push_back(ms_since(start));
      if (!r || r->status != 200 || json::parse(r->body)["imported"] != 5000) {
        ++errors;
        std::printf("    import failed: %s\n", r ? r->body.substr(0, 200).c_str() : "no answer");
      }
    }
    std::sort(ms.begin(), ms.end());
    return ms;
  };
  const std::vector<double> loaded_ms = imports(service, "loaded");
  service.stop();
  std::vector<double> import_ms;
  {
    ServiceProcess empty;
    import_ms = imports(empty, "fresh");
  }

  std::sort(export_ms.begin(), export_ms.end());
  std::printf("%-44s median %8.0f ms  best %8.0f ms  (%zu MB sent)\n", "export JSON, 100 000 items",
              export_ms[1], export_ms[0], bytes / 1000000);
  std::printf("%-44s %8ld MB peak during the export (%ld MB before it)\n", "service memory (VmHWM)",
              peak_kb / 1024, idle_kb / 1024);
  std::printf("%-44s %8ld MB peak during the export\n", "  of which anonymous (RssAnon, sampled)",
              peak_anon_kb.load() / 1024);
  std::printf("%-44s median %8.0f ms  best %8.0f ms\n", "import JSON, 5 000 items (new database)",
              import_ms[1], import_ms[0]);
  std::printf("%-44s median %8.0f ms  best %8.0f ms\n", "import JSON, 5 000 items (beside 100 000)",
              loaded_ms[1], loaded_ms[0]);
  const bool met = export_ms[1] <= 2000 && import_ms[1] <= 1000 && errors == 0;
  std::printf("targets: export %.0f ms (≤ 2000), import %.0f ms (≤ 1000), errors %d: %s\n",
              export_ms[1], import_ms[1], errors, met ? "met" : "MISSED");
  std::filesystem::remove_all(account.data);
  return met ? 0 : 1;
}

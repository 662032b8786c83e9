// The real service under 200 concurrent clients for 30 s at 100 000 items: a mixed load of
// item reads (60 %), list pages (20 %) and creates (20 %, each committed to disk), every
// client on one reused connection. Prints throughput, p50/p99 and errors; then kills the
// service with SIGKILL and checks in the database that every acknowledged create is there.
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "load_kit.h"

using namespace orvane::bench;

namespace {

constexpr int kClients = 200;
constexpr auto kDuration = std::chrono::seconds(30);

struct Run {
  Figures figures;
  Figures by_kind[3];  // item reads, list pages, creates
  std::vector<std::string> acknowledged;
};

Run mixed_load(int port, const Session& s, const std::vector<std::string>& ids) {
  Run run;
  std::mutex mu;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      Client client(port, s.cookie, s.account_id);
      std::mt19937 rng(7000 + c);
      client.get("/api/counts");  // opens the connection
      ++ready;
      while (!go) std::this_thread::yield();
      const auto end = Clock::now() + kDuration;
      std::vector<double> mine, kinds[3];
      std::vector<std::string> created;
      int errors = 0;
      for (int i = 0; Clock::now() < end; ++i) {
        const auto t = Clock::now();
        const unsigned pick = rng() % 10;
        bool ok = false;
        if (pick < 6) {
          ok = client.get("/api/items/" + ids[rng() % ids.size()]) == 200;
        } else if (pick < 8) {
          ok = client.get(
                   "/api/items?type=action&completion=open&order=due&dir=asc&limit=50"
                   "&offset=" +
                   std::to_string(rng() % 20 * 50)) == 200;
        } else {
          const auto body = client.post_body(
              "/api/items", "{\"type\":\"capture\",\"title\":\"Carga " + std::to_string(c) + "-" +
                                std::to_string(i) + "\"}");
          if (body) {
            const auto item = nlohmann::json::parse(*body, nullptr, false);
            if (!item.is_discarded() && item["item"]["id"].is_string()) {
              created.push_back(item["item"]["id"]);
              ok = true;
            }
          }
        }
        const double ms = ms_since(t);
        mine.push_back(ms);
        kinds[pick < 6 ? 0 : pick < 8 ? 1 : 2].push_back(ms);
        if (!ok) ++errors;
      }
      std::lock_guard lock(mu);
      run.figures.samples.insert(run.figures.samples.end(), mine.begin(), mine.end());
      for (int k = 0; k < 3; ++k)
        run.by_kind[k].samples.insert(run.by_kind[k].samples.end(), kinds[k].begin(),
                                      kinds[k].end());
      run.figures.errors += errors;
      run.acknowledged.insert(run.acknowledged.end(), created.begin(), created.end());
    });
  }
  while (ready < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  run.figures.seconds = ms_since(start) / 1000;
  for (auto& kind : run.by_kind) kind.seconds = run.figures.seconds;
  return run;
}

// How many of `ids` the database holds.
std::size_t present(const std::filesystem::path& db_file, const std::vector<std::string>& ids) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT 1 FROM items WHERE id = ?", -1, &st, nullptr);
  std::size_t found = 0;
  for (const auto& id : ids) {
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) ++found;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return found;
}

}  // namespace

int main() {
  std::mt19937 rng(42);
  std::printf("orvane-service, %d clients for %lld s, mixed reads, lists and creates\n", kClients,
              static_cast<long long>(kDuration.count()));
  auto first = std::make_unique<ServiceProcess>();
  Session session(*first);
  session.sign_in("mixed@example.com");
  const std::filesystem::path data = first->release_data_dir();
  first->stop();
  first.reset();
  const auto db_file = data / "data" / "orvane.db";
  std::vector<std::string> ids, people;
  seed(db_file, session.account_id, 0, 100000, rng, ids, people);

  auto service = std::make_unique<ServiceProcess>(data, ServiceProcess::Options{});
  Run run = mixed_load(service->port(), session, ids);
  report("mixed load, 200 clients, 100 000 items", run.figures);
  report("  of which item reads", run.by_kind[0]);
  report("  of which list pages", run.by_kind[1]);
  report("  of which creates", run.by_kind[2]);
  // Acknowledged means on disk: a crash right now loses none of them.
  service->kill_hard();
  service.reset();
  const std::size_t found = present(db_file, run.acknowledged);
  std::printf("acknowledged creates: %zu, present after SIGKILL: %zu%s\n", run.acknowledged.size(),
              found, found == run.acknowledged.size() ? "" : "  <-- LOST WRITES");
  std::filesystem::remove_all(data);
  return found == run.acknowledged.size() ? 0 : 1;
}

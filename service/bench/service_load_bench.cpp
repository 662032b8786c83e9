// Service latency under load at 100 000 and 300 000 items in one account: list pages
// with 1, 8 and 64 concurrent clients, item reads and creates at 64, search for a
// common word and for a word in every item, and the tag and people directories. Every
// client keeps one connection open and reuses it, as browsers and the desktop host do.
// Prints p50/p99 in milliseconds and requests per second.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "load_kit.h"

using namespace orvane::bench;

namespace {

// Runs `per_client` requests on each of `clients` threads at once.
template <class F>
Figures concurrent(int port, const Session& s, int clients, int per_client, F&& request) {
  // Shared by all the threads and written under the mutex below.
  Figures f;
  std::mutex mu;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    // The client number is captured by value because the loop changes it while threads start. The
    // rest is by reference, which holds because the threads are joined before this function
    // returns.
    threads.emplace_back([&, c] {
      Client client(port, s.cookie, s.account_id);
      // A different seed per thread keeps clients from asking for the same items in step, and a
      // fixed one repeats the choice on the next run.
      std::mt19937 rng(1000 + c);
      request(client, rng);  // opens the connection and warms up
      // Each thread checks in after its warm-up request and then waits for the others, so no timed
      // request starts before all the connections have been used once.
      ++ready;
      while (ready < clients) std::this_thread::yield();
      // Samples stay in the thread until its loop is done and are merged once, so the lock does
      // not disturb the timings.
      std::vector<double> mine;
      int errors = 0;
      for (int i = 0; i < per_client; ++i) {
        auto t = Clock::now();
        const int status = request(client, rng);
        mine.push_back(ms_since(t));
        // Anything but 200 is an error, including the -1 for no answer; its time is kept.
        if (status != 200) ++errors;
      }
      std::lock_guard lock(mu);
      f.samples.insert(f.samples.end(), mine.begin(), mine.end());
      f.errors += errors;
    });
  }
  // After the joins no thread touches the figures, so they are read without the lock.
  for (auto& t : threads) t.join();
  f.seconds = ms_since(start) / 1000;
  return f;
}

}  // namespace

int main() {
  std::mt19937 rng(42);
  std::printf("orvane-service under load (reused connections)\n");
  auto first = std::make_unique<ServiceProcess>();
  Session session(*first);
  session.sign_in("bench@example.com");
  const std::filesystem::path data = first->release_data_dir();
  first->stop();
  first.reset();

  const auto db_file = data / "data" / "orvane.db";
  std::vector<std::string> ids, people;
  auto seed_start = Clock::now();
  seed(db_file, session.account_id, 0, 100000, rng, ids, people);
  std::printf("seeded 100 000 items in %.1f s\n", ms_since(seed_start) / 1000);

  auto service = std::make_unique<ServiceProcess>(data, ServiceProcess::Options{});
  // Not const, because the second service started further down has a port of its own.
  int port = service->port();
  const std::string list =
      "/api/items?type=action&completion=open&order=due&dir=asc&limit=200&offset=0";
  // The returned function holds its own copy of the path, so it stays valid after this call ends.
  auto get = [](std::string path) {
    return [path](Client& c, std::mt19937&) { return c.get(path); };
  };

  report("list 200 (Next, by due), 1 client", concurrent(port, session, 1, 200, get(list)));
  report("list 200 (Next, by due), 8 clients", concurrent(port, session, 8, 40, get(list)));
  // Requests per client fall as clients rise, giving 200, 320 and 640 samples for the three list
  // runs.
  report("list 200 (Next, by due), 64 clients", concurrent(port, session, 64, 10, get(list)));
  report("item read, 64 clients",
         concurrent(port, session, 64, 20, [&](Client& c, std::mt19937& r) {
           // The threads share ids without a lock, which works because it grows only during
           // seeding, when no clients run.
           return c.get("/api/items/" + ids[r() % ids.size()]);
         }));
  // Atomic because 64 threads number their titles from it. With the warm-up request each client
  // sends 6, so 384 items are created.
  std::atomic<int> n{0};
  report("create (fsync'd), 64 clients",
         concurrent(port, session, 64, 5, [&](Client& c, std::mt19937&) {
           return c.post("/api/items", "{\"type\":\"capture\",\"title\":\"Ligar para o contador " +
                                           std::to_string(n++) + "\"}");
         }));
  report("search common word (relat, 40)",
         concurrent(port, session, 1, 40, get("/api/items?q=relat&include_closed=1&limit=40")));
  report("search word in every item (detalhes, 40)",
         concurrent(port, session, 1, 40, get("/api/items?q=detalhes&include_closed=1&limit=40")));
  report("/api/tags at 100 000", concurrent(port, session, 1, 40, get("/api/tags")));
  report("/api/people at 100 000", concurrent(port, session, 1, 40, get("/api/people")));

  // The service must be down before the file is written directly again.
  service->stop();
  seed_start = Clock::now();
  // Numbering goes on from 100 000 and the new ids are appended. No people are added, as the
  // vector is already filled.
  seed(db_file, session.account_id, 100000, 200000, rng, ids, people);
  std::printf("seeded 200 000 more items in %.1f s\n", ms_since(seed_start) / 1000);
  // The new process is started before the old object is destroyed, so the stop above is what keeps
  // two services from running on one folder.
  service = std::make_unique<ServiceProcess>(data, ServiceProcess::Options{});
  port = service->port();
  // With 15 samples p99 is index 13 (0.99 × 14 = 13.86), the second slowest.
  report("/api/tags at 300 000", concurrent(port, session, 1, 15, get("/api/tags")));
  report("/api/people at 300 000", concurrent(port, session, 1, 15, get("/api/people")));
  report("search word in every item at 300 000",
         concurrent(port, session, 1, 15, get("/api/items?q=detalhes&include_closed=1&limit=40")));
  service->stop();
  service.reset();
  std::filesystem::remove_all(data);
  return 0;
}

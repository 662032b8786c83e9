// The day and the reviews at 100 000 items in one account: GET /api/today and the
// read of a weekly review (with its sections), against their targets (20 ms and 50 ms
// at p99), plus the other review reads for reference. The service's clock is set to a
// Monday in the middle of the seeded dates, so that the overdue lists are long and
// capped. Prints p50/p99 in milliseconds; exits 1 when a target is missed.
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "load_kit.h"

using namespace orvane::bench;

namespace {

constexpr int kSamples = 300;
constexpr const char* kNow = "2025-06-16T15:00:00.000Z";  // Monday, 12:00 in São Paulo
constexpr const char* kToday = "2025-06-16";

// What the day and the reviews read besides plain actions: projects (half with a next
// action), goals, the day's meetings with people, focus today and yesterday, items
// closed today, captures, dependencies.
void seed_day(const std::filesystem::path& db_file, const std::string& account,
              const std::vector<std::string>& ids, const std::vector<std::string>& people,
              std::mt19937& rng) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr,
               nullptr);
  auto exec = [&](const std::string& sql) {
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  };
  auto q = [](const std::string& s) { return "'" + s + "'"; };
  auto insert = [&](const std::string& id, const char* type, const char* status,
                    const std::string& title, const std::string& extra_cols,
                    const std::string& extra_vals) {
    exec("INSERT INTO items (id, account_id, type, title, status, created_at, updated_at" +
         extra_cols + ") VALUES (" + q(id) + "," + q(account) + "," + q(type) + "," + q(title) +
         "," + q(status) + ",'2025-06-01T00:00:00.000Z','2025-06-01T00:00:00.000Z'" + extra_vals +
         ")");
  };
  std::vector<std::string> projects;
  for (int p = 0; p < 60; ++p) {
    projects.push_back(random_id(rng));
    insert(projects.back(), "project", "active", "Projeto " + std::to_string(p), ", due_date",
           p % 4 == 0 ? ", '2025-06-01'" : ", NULL");
  }
  for (int g = 0; g < 12; ++g)
    insert(random_id(rng), "goal", "active", "Goal " + std::to_string(g), "", "");
  // Half the projects get next actions out of the seeded ones.
  for (std::size_t k = 0; k < 300; ++k)
    exec("UPDATE items SET project_id = " + q(projects[k % 30]) +
         " WHERE id = " + q(ids[rng() % ids.size()]));
  for (int m = 0; m < 15; ++m) {
    const std::string id = random_id(rng);
    char at[40];
    std::snprintf(at, sizeof at, "%sT%02d:00:00.000Z", kToday, 11 + m % 10);
    insert(id, "meeting", "scheduled", "Reunião " + std::to_string(m), ", happens_at",
           ", " + q(at));
    exec("INSERT OR IGNORE INTO item_people (item_id, person_id, role, created_at) VALUES (" +
         q(id) + "," + q(people[rng() % people.size()]) +
         ",'involved','2025-06-01T00:00:00.000Z')");
  }
  for (int f = 0; f < 6; ++f)
    exec("UPDATE items SET focus_date = " + q(f < 3 ? kToday : "2025-06-15") +
         " WHERE id = " + q(ids[rng() % ids.size()]));
  for (int c = 0; c < 300; ++c)
    exec("UPDATE items SET status = 'done', completed_at = '2025-06-16T1" + std::to_string(c % 5) +
         ":00:00.000Z' WHERE type = 'action' AND id = " + q(ids[rng() % ids.size()]));
  for (int c = 0; c < 25; ++c)
    insert(random_id(rng), "capture", "inbox", "Captura " + std::to_string(c), "", "");
  for (int r = 0; r < 100; ++r)
    exec(
        "INSERT OR IGNORE INTO relations (id, account_id, from_id, to_id, kind, created_at) VALUES "
        "(" +
        q(random_id(rng)) + "," + q(account) + "," + q(ids[rng() % ids.size()]) + "," +
        q(ids[rng() % ids.size()]) + ",'depends_on','2025-06-01T00:00:00.000Z')");
  sqlite3_exec(db, "COMMIT; PRAGMA optimize;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

Figures measure(Client& client, const std::string& path) {
  Figures f;
  for (int i = 0; i < 5; ++i) client.get(path);
  const auto start = Clock::now();
  for (int s = 0; s < kSamples; ++s) {
    const auto t = Clock::now();
    if (client.get(path) != 200) ++f.errors;
    f.samples.push_back(ms_since(t));
  }
  f.seconds = ms_since(start) / 1000;
  return f;
}

double p99(Figures f) {
  std::sort(f.samples.begin(), f.samples.end());
  return f.samples[static_cast<std::size_t>(0.99 * (f.samples.size() - 1))];
}

}  // namespace

int main() {
  std::mt19937 rng(7);
  std::printf("orvane-service day and reviews, 100 000 items in one account, clock at %s\n", kNow);
  ServiceProcess::Options options;
  options.env = {std::string("ORVANE_TEST_NOW=") + kNow};
  auto first = std::make_unique<ServiceProcess>(options);
  Session session(*first);
  session.sign_in("bench@example.com");
  session.patch("/api/me", {{"timezone", "America/Sao_Paulo"}});
  const std::filesystem::path data = first->release_data_dir();
  first->stop();
  first.reset();

  const auto db_file = data / "data" / "orvane.db";
  std::vector<std::string> ids, people;
  const auto seed_start = Clock::now();
  seed(db_file, session.account_id, 0, 100000, rng, ids, people);
  seed_day(db_file, session.account_id, ids, people, rng);
  std::printf("seeded in %.1f s\n", ms_since(seed_start) / 1000);

  ServiceProcess service(data, options);
  Session s(service);
  s.cookie = session.cookie;
  s.account_id = session.account_id;
  Client client(service.port(), s.cookie, s.account_id);

  auto review = [&](const char* kind) {
    Reply r = s.post("/api/reviews", {{"kind", kind}});
    return "/api/reviews/" + r.body["item"]["id"].get<std::string>();
  };
  const Figures today = measure(client, "/api/today");
  report("GET /api/today (target p99 20 ms)", today);
  const Figures weekly = measure(client, review("weekly"));
  report("weekly review read (target p99 50 ms)", weekly);
  report("monthly review read", measure(client, review("monthly")));
  report("day opening read", measure(client, review("daily_open")));
  report("day closing read", measure(client, review("daily_close")));

  service.stop();
  std::filesystem::remove_all(data);
  const bool met = p99(today) <= 20 && p99(weekly) <= 50 && !today.errors && !weekly.errors;
  std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
  return met ? 0 : 1;
}

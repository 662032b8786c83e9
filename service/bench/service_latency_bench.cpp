// Service latency at 100 000 items in one account: list page, search, item read and a
// capture-sized insert over loopback HTTP, with SQLite's own time for the list query
// as the floor. Prints p50/p99 in milliseconds.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "load_kit.h"
#include "service_process.h"

using namespace orvane::test;
using orvane::bench::Clock;
using orvane::bench::kWords;
using orvane::bench::ms_since;

namespace {

constexpr int kItems = 100000;
// With 300 samples p99 is index 296 (0.99 × 299 = 296.01), so three samples can be slower than the
// printed figure.
constexpr int kSamples = 300;


// Needs at least one sample: on an empty vector size() - 1 would wrap round and index far outside
// it.
void report(const char* name, std::vector<double> samples, const char* extra = "") {
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
  std::printf("%-34s p50 %8.3f ms   p99 %8.3f ms   (n=%zu)%s\n", name, at(0.5), at(0.99),
              samples.size(), extra);
}

std::string random_id(std::mt19937& rng) {
  static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string id(26, '0');
  for (auto& c : id) c = alphabet[rng() % 32];
  return id;
}

// Returns the ids in insertion order, for the item reads to pick from. Unlike the shared seeding,
// it adds no people, links or agendas.
std::vector<std::string> seed(const std::filesystem::path& db_file, const std::string& account,
                              std::mt19937& rng) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  sqlite3_exec(db, "PRAGMA foreign_keys=ON; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO items (id, account_id, type, title, content, status, tags, "
                     "due_date, created_at, updated_at, created_by, updated_by) VALUES "
                     "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'bench', 'bench')",
                     -1, &st, nullptr);
  std::vector<std::string> ids;
  auto word = [&] { return kWords[rng() % kWords.size()]; };
  for (int i = 0; i < kItems; ++i) {
    // Ten equal shares: 0 to 5 stay open actions and 9 becomes a done action, with one share each
    // for waiting, someday and notes. About 60 000 of the 100 000 items therefore match the list
    // query.
    const int kind = static_cast<int>(rng() % 10);
    std::string type = "action", status = "open";
    if (kind == 6) type = "waiting", status = "waiting";
    if (kind == 7) type = "someday", status = "someday";
    if (kind == 8) type = "note", status = "open";
    if (kind == 9) status = "done";
    std::string title = word() + " " + word() + " " + std::to_string(i);
    std::string content = "Detalhes sobre " + word() + " e " + word() + ": " + word() + ", " + word() + ".";
    std::string tags = "[\"" + word() + "\"]";
    char due[16];
    std::snprintf(due, sizeof due, "2025-%02d-%02d", static_cast<int>(rng() % 12) + 1,
                  static_cast<int>(rng() % 28) + 1);
    char stamp[40];
    // Item i is stamped i milliseconds after midnight: 61500 gives 00:01:01.500. Stamps rise with
    // i and do not repeat at this item count.
    std::snprintf(stamp, sizeof stamp, "2025-01-01T00:%02d:%02d.%03dZ", (i / 60000) % 60,
                  (i / 1000) % 60, i % 1000);
    std::string id = random_id(rng);
    ids.push_back(id);
    std::string values[] = {id, account, type, title, content, status, tags, due, stamp, stamp};
    for (int k = 0; k < 10; ++k)
      sqlite3_bind_text(st, k + 1, values[k].c_str(), -1, SQLITE_TRANSIENT);
    // Replaces the due date just bound with NULL for about a third of the items, which gives the
    // list query undated rows to sort last.
    if (rng() % 3 == 0) sqlite3_bind_null(st, 8);
    sqlite3_step(st);
    // Makes the statement ready for the next row. Old bindings survive a reset, but the loop above
    // overwrites all ten.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT; PRAGMA optimize;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ids;
}

// The list query the service runs for the Next page, timed inside SQLite alone.
std::vector<double> sqlite_floor(const std::filesystem::path& db_file, const std::string& account) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  // Parameter 1 is the account, 2 the type, 3 to 10 the closed statuses, 11 the limit and 12 the
  // offset. The IS NULL term sorts 0 before 1, so dated items come first, and seq settles equal
  // dates.
  const char* sql =
      "SELECT i.id, i.type, i.subtype, i.title, i.content, i.status, i.tags, i.revision, "
      "i.due_date, i.follow_up_date, i.review_date, i.focus_date, i.waiting_since, i.happens_at, "
      "i.completed_at, i.period, i.snapshot, i.project_id, i.goal_id, i.needs_review, "
      "i.review_note, i.outcome, i.definition_of_done, i.source_url, i.source_ref, "
      "i.source_kind, i.origin_id, i.created_at, i.updated_at, i.created_by, i.updated_by "
      "FROM items i WHERE i.account_id = ? AND i.type IN (?) AND i.status NOT IN "
      "(?,?,?,?,?,?,?,?) ORDER BY (i.due_date IS NULL), i.due_date ASC, i.seq ASC LIMIT ? OFFSET ?";
  sqlite3_stmt* st = nullptr;
  // Prepared once, outside the timed loop, so the samples cover binding, stepping and reading but
  // not compiling the SQL.
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  // Must hold exactly as many entries as the NOT IN list has placeholders. The literals live as
  // long as the program, so SQLITE_STATIC can bind them without a copy.
  const char* closed[] = {"done", "cancelled", "resolved", "discarded",
                          "promoted", "archived", "completed", "processed"};
  std::vector<double> samples;
  for (int s = 0; s < kSamples; ++s) {
    auto start = Clock::now();
    sqlite3_bind_text(st, 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, "action", -1, SQLITE_STATIC);
    for (int k = 0; k < 8; ++k) sqlite3_bind_text(st, 3 + k, closed[k], -1, SQLITE_STATIC);
    // One row more than the page of 200 that the HTTP case asks for.
    sqlite3_bind_int(st, 11, 201);
    sqlite3_bind_int(st, 12, 0);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Reads all 31 selected columns as text, so fetching the values is part of the floor. This
      // count has to follow the SELECT list.
      for (int c = 0; c < 31; ++c) sqlite3_column_text(st, c);
      ++rows;
    }
    sqlite3_reset(st);
    samples.push_back(ms_since(start));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return samples;
}

}  // namespace

int main() {
  std::mt19937 rng(42);
  std::printf("orvane-service latency, %d items in one account\n", kItems);
  // Held by pointer so that it can be stopped and destroyed before seeding. The session made from
  // it lives on, but afterwards main reads just its cookie and account id.
  auto first = std::make_unique<ServiceProcess>();
  Session session(*first);
  session.sign_in("bench@example.com");
  const std::filesystem::path data = first->release_data_dir();
  first->stop();
  first.reset();

  const auto db_file = data / "data" / "orvane.db";
  auto seed_start = Clock::now();
  const auto ids = seed(db_file, session.account_id, rng);
  std::printf("seeded in %.1f s\n", ms_since(seed_start) / 1000);

  ServiceProcess service(data, {});
  Session client(service);
  // Takes over the earlier sign-in, which works across the restart because both services use the
  // same data folder.
  client.cookie = session.cookie;
  client.account_id = session.account_id;

  // Calls the request 305 times, five of them untimed. A failure is printed to stderr and its time
  // still counts as a sample.
  auto measure = [&](auto&& request) {
    std::vector<double> samples;
    for (int i = 0; i < 5; ++i) request();  // warm the caches
    for (int s = 0; s < kSamples; ++s) {
      auto start = Clock::now();
      Reply r = request();
      samples.push_back(ms_since(start));
      if (r.status != 200) std::fprintf(stderr, "request failed: %d %s\n", r.status, r.text.c_str());
    }
    return samples;
  };

  report("list page of 200 (Next, by due)", measure([&] {
           return client.get("/api/items?type=action&completion=open&order=due&dir=asc&limit=200&offset=0");
         }));
  report("sqlite floor for the same list", sqlite_floor(db_file, session.account_id));
  report("search (q, include_closed, 40)", measure([&] {
           const std::string word = kWords[rng() % kWords.size()];
           std::string q;
           // Percent-encodes the first five bytes of the word, not its first five letters:
           // "orçamento" becomes or%C3%A7a, as ç takes two bytes. The unsigned type matters, since
           // a negative char is not valid for isalnum and would print as more than two hex digits.
           for (unsigned char c : word.substr(0, 5)) {
             char buf[4];
             std::snprintf(buf, sizeof buf, "%%%02X", c);
             q += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(buf);
           }
           return client.get("/api/items?q=" + q + "&include_closed=1&limit=40");
         }));
  report("item read with expansions", measure([&] {
           // Draws from all the ids, so the reads are spread over the whole table instead of
           // hitting one cached item.
           return client.get("/api/items/" + ids[rng() % ids.size()]);
         }));
  int n = 0;
  report("capture-sized insert (fsync'd)", measure([&] {
           // The counter also runs during the warm-up, so 305 items are added, each with its own
           // title.
           return client.post("/api/items", {{"type", "capture"},
                                             {"title", "Ligar para o contador sobre a declaração " + std::to_string(n++)}});
         }));
  service.stop();
  std::filesystem::remove_all(data);
  return 0;
}

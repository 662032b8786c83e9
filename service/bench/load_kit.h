/*
 * Runs load against a real service process and times it. An account is made by a first service,
 * which is stopped; rows are then written into its SQLite file, and a second service serves the
 * same folder to the clients. That order keeps seeding and serving apart, so nothing else writes
 * while the big transaction is open. Timings collect in a Figures, which the report turns into
 * percentiles and a rate. Failed client requests leave their cause in one process-wide slot,
 * guarded by a mutex, and the report empties it. Random choices come from a generator the caller
 * passes in, so a fixed seed repeats the data set.
 */
#pragma once
// What the load benches share: seeding a database with items straight through SQLite,
// a keep-alive client per thread, and the report line.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "service_process.h"

namespace orvane::bench {

using namespace orvane::test;
using Clock = std::chrono::steady_clock;

// The calendar bench draws attendee addresses from the same range, pessoa0 to pessoa199.
constexpr int kPeople = 200;

// Searches in the benches rely on "proposta" and "relatório" being here. Words are picked by
// remainder of the list's size, so adding or removing one changes the data a given seed produces.
const std::vector<std::string> kWords = {
    "relatório", "orçamento",    "reunião", "contrato", "proposta",    "cliente",  "fornecedor",
    "planilha",  "apresentação", "viagem",  "médico",   "escola",      "banco",    "imposto",
    "projeto",   "campanha",     "revisão", "entrega",  "pagamento",   "agenda",   "ligação",
    "email",     "documento",    "compra",  "reforma",  "jardim",      "carro",    "seguro",
    "treino",    "leitura",      "curso",   "férias",   "aniversário", "presente", "mudança"};

// A floating-point duration keeps the fraction: 250 µs comes back as 0.25, not 0.
inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
  // Milliseconds per timed request, failed requests included.
  std::vector<double> samples;
  // Wall time of the whole run, not the sum of the samples, which overlap when several threads
  // send at once.
  double seconds = 0;
  int errors = 0;
};

class Client;
// Declared early because report calls it, while its body needs the complete Client.
inline std::string take_first_failure();

// Takes its own copy of the figures, so sorting does not reorder the samples of a caller that
// still uses them.
inline void report(const std::string& name, Figures f) {
  auto& s = f.samples;
  std::sort(s.begin(), s.end());
  auto at = [&](double q) {
    // Picks an existing sample, rounding the index down: with 400 samples p99 is index 395 (0.99 ×
    // 399 = 395.01), leaving four slower ones. The empty check also keeps size() - 1 from wrapping
    // round.
    return s.empty() ? 0.0 : s[static_cast<std::size_t>(q * (s.size() - 1))];
  };
  std::printf("%-44s p50 %8.2f ms  p99 %8.2f ms  %7.0f req/s  (n=%zu, errors %d)\n", name.c_str(),
              at(0.5), at(0.99), f.seconds > 0 ? s.size() / f.seconds : 0.0, s.size(), f.errors);
  // Taking the text clears the slot, so a failure printed here does not show up again under a
  // later line.
  if (f.errors) std::printf("    first failure: %s\n", take_first_failure().c_str());
  std::fflush(stdout);
}

inline std::string random_id(std::mt19937& rng) {
  static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string id(26, '0');
  // 32 symbols divide the generator's 2^32 values evenly, so no symbol is favoured. Ids are not
  // checked for duplicates; 26 symbols of 5 bits make one very unlikely.
  for (auto& c : id) c = alphabet[rng() % 32];
  return id;
}

// A data folder holding one signed-in account, its service stopped, ready to be seeded
// straight through SQLite and served again.
struct Account {
  std::filesystem::path data;
  std::string cookie, id;
};
// The folder outlives the process that made it, and the caller has to delete it when done.
inline Account new_account(const std::string& email) {
  ServiceProcess first;
  Session session(first);
  session.sign_in(email);
  Account account{first.release_data_dir(), session.cookie, session.account_id};
  first.stop();
  return account;
}

// Adds `count` items straight into the database: mostly actions, some waiting-fors,
// someday items, notes and agendas; one in five linked to one of the people; every
// content holds the word "detalhes". The first call also adds the people.
inline void seed(const std::filesystem::path& db_file, const std::string& account, int first,
                 int count, std::mt19937& rng, std::vector<std::string>& ids,
                 std::vector<std::string>& people) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  // Seeding is set-up, not what is measured: no fsync, a large cache.
  sqlite3_exec(db,
               "PRAGMA foreign_keys=ON; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144; BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO items (id, account_id, type, title, content, status, tags, "
                     "due_date, created_at, updated_at, created_by, updated_by) VALUES "
                     "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'bench', 'bench')",
                     -1, &st, nullptr);
  sqlite3_stmt* link = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT OR IGNORE INTO item_people (item_id, person_id, role, created_at) "
                     "VALUES (?, ?, ?, '2025-01-01T00:00:00.000Z')",
                     -1, &link, nullptr);
  auto word = [&] { return kWords[rng() % kWords.size()]; };
  auto insert = [&](const std::string& id, const std::string& type, const std::string& status,
                    const std::string& title, const std::string& content, const std::string& tags,
                    const char* due, const std::string& stamp) {
    // Listed in the column order of the INSERT, which differs from the parameter order above. The
    // stamp goes in twice, as created_at and updated_at.
    std::string values[] = {id,     account, type,           title, content,
                            status, tags,    due ? due : "", stamp, stamp};
    for (int k = 0; k < 10; ++k)
      sqlite3_bind_text(st, k + 1, values[k].c_str(), -1, SQLITE_TRANSIENT);
    // Parameter 8 is due_date. The loop has just bound an empty string there, and this replaces it
    // with NULL.
    if (!due) sqlite3_bind_null(st, 8);
    sqlite3_step(st);
    sqlite3_reset(st);
  };
  // The caller's vector decides this: passing the same one to a second call adds no more people.
  // It must be filled before the items, as links draw from it by remainder of its size.
  if (people.empty()) {
    for (int p = 0; p < kPeople; ++p) {
      people.push_back(random_id(rng));
      insert(people.back(), "person", "active", "Pessoa " + word() + " " + std::to_string(p), "",
             "[]", nullptr, "2024-12-01T00:00:00.000Z");
    }
  }
  // A few hundred tag names, so the directory has something to sort.
  for (int i = first; i < first + count; ++i) {
    // Out of 20 values, 0 to 11 stay open actions and 18 and 19 become done actions, so 70% are
    // actions. Waiting and someday get 10% each, notes and agendas 5% each.
    const int kind = static_cast<int>(rng() % 20);
    std::string type = "action", status = "open";
    if (kind == 12 || kind == 13) type = "waiting", status = "waiting";
    if (kind == 14 || kind == 15) type = "someday", status = "someday";
    if (kind == 16) type = "note", status = "open";
    if (kind == 17) type = "agenda", status = "open";
    if (kind >= 18) status = "done";
    std::string title = word() + " " + word() + " " + std::to_string(i);
    std::string content =
        "Detalhes sobre " + word() + " e " + word() + ": " + word() + ", " + word() + ".";
    // Written as JSON text by hand, which works because no word needs escaping. The 35 words and
    // t0 to t299 allow at most 335 different tags.
    std::string tags = "[\"" + word() + "\",\"t" + std::to_string(rng() % 300) + "\"]";
    char due[16];
    // Days stop at 28 so that the date exists in February too.
    std::snprintf(due, sizeof due, "2025-%02d-%02d", static_cast<int>(rng() % 12) + 1,
                  static_cast<int>(rng() % 28) + 1);
    char stamp[40];
    // Built from i alone: 100000 gives 2025-01-01T01:40:40.000Z. The hour stays below 24 while i
    // is under 1 440 000.
    std::snprintf(stamp, sizeof stamp, "2025-01-%02dT%02d:%02d:%02d.%03dZ", 1 + (i / 3600000) % 28,
                  (i / 60000) % 60, (i / 1000) % 60, (i / 10) % 60, i % 1000);
    std::string id = random_id(rng);
    ids.push_back(id);
    insert(id, type, status, title, content, tags, rng() % 3 == 0 ? nullptr : due, stamp);
    if (rng() % 5 == 0) {
      const std::string role = type == "waiting" ? "responsible" : "involved";
      const std::string& person = people[rng() % people.size()];
      sqlite3_bind_text(link, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(link, 2, person.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(link, 3, role.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(link);
      sqlite3_reset(link);
    }
  }
  // Both statements go before the close, since sqlite3_close refuses a connection that still has
  // open statements.
  sqlite3_finalize(st);
  sqlite3_finalize(link);
  sqlite3_exec(db, "COMMIT; PRAGMA optimize;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// One keep-alive connection per client thread, like a browser tab.
class Client {
 public:
  Client(int port, const std::string& cookie, const std::string& account)
      : http_("127.0.0.1", port) {
    http_.set_keep_alive(true);
    http_.set_tcp_nodelay(true);
    // A minute's patience lets a slow answer under load count as a long sample instead of an
    // error.
    http_.set_read_timeout(60, 0);
    // Paths go out as written, so callers must percent-encode anything that needs it.
    http_.set_url_encode(false);
    headers_ = {{"Cookie", cookie}, {"X-Orvane-Account", account}};
  }
  int get(const std::string& path) { return status(http_.Get(path, headers_)); }
  int post(const std::string& path, const std::string& body) {
    return status(http_.Post(path, headers_, body, "application/json"));
  }
  // The answer's body when it is a 200, nothing otherwise.
  std::optional<std::string> post_body(const std::string& path, const std::string& body) {
    auto r = http_.Post(path, headers_, body, "application/json");
    if (status(r) != 200) return std::nullopt;
    return r->body;
  }
  // The first failure's cause, for the report.
  static inline std::mutex failure_mutex;
  static inline std::string first_failure;

 private:
  // Turns a result into its HTTP code, or -1 when no answer came. A 200 returns before the lock,
  // so successful threads do not wait for one another.
  static int status(const httplib::Result& r) {
    if (r && r->status == 200) return 200;
    std::lock_guard lock(failure_mutex);
    // Later failures are dropped until the report takes this one.
    if (first_failure.empty())
      first_failure = r ? "HTTP " + std::to_string(r->status) + " " + r->body.substr(0, 80)
                        : "connection: " + httplib::to_string(r.error());
    return r ? r->status : -1;
  }

 public:
 private:
  httplib::Client http_;
  httplib::Headers headers_;
};

inline std::string take_first_failure() {
  std::lock_guard lock(Client::failure_mutex);
  return std::exchange(Client::first_failure, std::string());
}

}  // namespace orvane::bench

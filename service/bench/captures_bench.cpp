// Capture and suggestion latency at 100 000 items in one account (with 200 people and a
// thousand open captures in the Inbox), one keep-alive client as the capture bar and the
// processing dialog use it. Targets: capture p99 ≤ 5 ms, suggestion p99 ≤ 10 ms on the
// disk; the program exits 1 when one is missed. The disk's own flush time and a pass over
// the same database in memory show how much of a capture is the disk and how much is us.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "load_kit.h"

using namespace orvane::bench;

namespace {

constexpr int kInboxSize = 1000;
constexpr int kSamples = 400;

// Sentences like the ones people capture, with a person of the seeded directory, a day
// in words, and a number that keeps each one new.
std::string sentence(std::mt19937& rng, int n) {
  static const char* kForms[] = {
      "Aguardando a Pessoa {w} {p} enviar o {w} até sexta",
      "Falar com Pessoa {w} {p} sobre o {w} amanhã às 15h",
      "Reunião com Pessoa {w} {p} na próxima segunda às 10h",
      "Enviar {w} para o cliente em 2 semanas",
      "Talvez revisar o {w} e o {w} algum dia",
      "Ask Pessoa {w} {p} about the {w} by Friday",
  };
  std::string s = kForms[rng() % std::size(kForms)];
  for (std::size_t at; (at = s.find("{w}")) != std::string::npos;)
    s.replace(at, 3, kWords[rng() % kWords.size()]);
  if (const auto at = s.find("{p}"); at != std::string::npos)
    s.replace(at, 3, std::to_string(rng() % kPeople));
  return s + " (" + std::to_string(n) + ")";
}

Figures timed(int samples, const std::function<bool()>& request) {
  Figures f;
  const auto start = Clock::now();
  for (int i = 0; i < samples; ++i) {
    const auto t = Clock::now();
    if (!request()) ++f.errors;
    f.samples.push_back(ms_since(t));
  }
  f.seconds = ms_since(start) / 1000;
  return f;
}

// What one durable write costs this disk at least: 4 KiB written and fdatasync'd in the
// data folder, the way every commit ends.
Figures fsync_floor(const std::filesystem::path& dir) {
  const auto file = dir / "fsync-probe";
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  std::vector<char> page(4096, 'x');
  Figures f = timed(kSamples, [&] {
    return ::write(fd, page.data(), page.size()) == 4096 && ::fdatasync(fd) == 0;
  });
  ::close(fd);
  std::filesystem::remove(file);
  return f;
}

double p99(std::vector<double> s) {
  std::sort(s.begin(), s.end());
  return s.empty() ? 0 : s[static_cast<std::size_t>(0.99 * (s.size() - 1))];
}

struct Pass {
  Figures fresh, again, suggest;
};

// Fills the Inbox, then times new captures, captures of words already in the Inbox, and
// suggestions for captures in it.
Pass run(const std::filesystem::path& data, const Account& account, std::mt19937& rng) {
  ServiceProcess service(data, {});
  Client client(service.port(), account.cookie, account.id);
  int n = 0;
  std::vector<std::string> inbox, texts;
  auto capture = [&](const std::string& text) {
    const auto body = client.post_body("/api/captures", nlohmann::json{{"text", text}}.dump());
    if (!body) return false;
    inbox.push_back(nlohmann::json::parse(*body)["item"]["id"]);
    texts.push_back(text);
    return true;
  };
  for (int i = 0; i < kInboxSize; ++i) capture(sentence(rng, n++));

  Pass p;
  p.fresh = timed(kSamples, [&] { return capture(sentence(rng, n++)); });
  p.again = timed(kSamples, [&] {
    // The same words as an open capture, in other capitals: found, not written.
    std::string text = texts[rng() % kInboxSize];
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return client.post("/api/captures", nlohmann::json{{"text", text}}.dump()) == 200;
  });
  p.suggest = timed(kSamples, [&] {
    return client.get("/api/captures/" + inbox[rng() % inbox.size()] + "/suggest") == 200;
  });
  service.stop();
  return p;
}

}  // namespace

int main() {
  std::mt19937 rng(7);
  std::printf("captures at 100 000 items\n");
  const Account account = new_account("bench@example.com");
  const std::filesystem::path& data = account.data;

  std::vector<std::string> ids, people;
  const auto seed_start = Clock::now();
  seed(data / "data" / "orvane.db", account.id, 0, 100000, rng, ids, people);
  std::printf("seeded 100 000 items in %.1f s\n", ms_since(seed_start) / 1000);

  // The same database in memory, where a commit costs no disk flush: what the service
  // itself spends, apart from the disk.
  std::filesystem::path in_memory;
  if (std::filesystem::is_directory("/dev/shm")) {
    in_memory = std::filesystem::path("/dev/shm") / (data.filename().string() + "-ram");
    std::filesystem::copy(data, in_memory, std::filesystem::copy_options::recursive);
  }

  report("disk flush floor (4 KiB + fdatasync)", fsync_floor(data / "data"));
  const Pass disk = run(data, account, rng);
  report("capture (new, fsync'd)", disk.fresh);
  report("capture (same text as an open one)", disk.again);
  report("suggestion", disk.suggest);
  if (!in_memory.empty()) {
    const Pass ram = run(in_memory, account, rng);
    report("capture (new), database in memory", ram.fresh);
    report("capture (same text), database in memory", ram.again);
    report("suggestion, database in memory", ram.suggest);
    std::filesystem::remove_all(in_memory);
  }

  const double capture_p99 = std::max(p99(disk.fresh.samples), p99(disk.again.samples));
  const double suggest_p99 = p99(disk.suggest.samples);
  const bool met = capture_p99 <= 5.0 && suggest_p99 <= 10.0 && !disk.fresh.errors &&
                   !disk.again.errors && !disk.suggest.errors;
  std::printf("targets: capture p99 %.2f ms (≤ 5), suggestion p99 %.2f ms (≤ 10): %s\n",
              capture_p99, suggest_p99, met ? "met" : "MISSED");
  std::filesystem::remove_all(data);
  return met ? 0 : 1;
}

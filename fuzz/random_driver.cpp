// Runs a fuzz target on random inputs where libFuzzer is not available (gcc): random
// bytes, seeds from a corpus folder, and seeds cut, spliced and sprinkled with the tokens
// that matter to HTTP heads and JSON. Meant to run under AddressSanitizer and UBSan.
//   <driver> [--seconds N] [--runs N] [--seed N] [corpus folder]...
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// This is the entry point libFuzzer calls, so a target links with either driver unchanged; the
// return value is ignored here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

const char* const kTokens[] = {
    "\r\n",
    "\r\n\r\n",
    ": ",
    " : ",
    "Content-Length",
    "Transfer-Encoding",
    "chunked",
    "gzip",
    "Host",
    "Expect: 100-continue",
    "0",
    "+1",
    ", ",
    "-1",
    "GET / HTTP/1.1",
    "POST /x HTTP/1.1",
    "HTTP/1.0",
    "%",
    "%00",
    "?",
    "&",
    "=",
    "[",
    "]",
    "{",
    "}",
    "\"",
    "\\",
    "\\u",
    "\\ud800",
    ":",
    ",",
    "1e999",
    "\xff",
    "\xc0\x80",
    "\0",
    "[[[[[[[[[[[[[[[[",
    "ffffffffffffff",
    "/api/",
    "..",
    "%2e",
    "%2E.",
    "\t",
    "#HttpOnly_",
    "TRUE",
    "AtUtc",
    "HostOnly",
    "Suffix",
    "SessionEnd",
    "2030-01-01T00:00:00Z",
};

// Applies one to eight random edits, each working on the result of the one before. `at` may equal
// the length, which an insert takes as an append; overwriting and erasing need an existing byte,
// so they skip that position and the empty string.
std::string mutate(std::string s, std::mt19937_64& rng) {
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < steps; ++i) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0:
        if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng());
        break;
      case 1:
        if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 16);
        break;
      case 2: {
        const char* t = kTokens[rng() % std::size(kTokens)];
        // The length stops at the first NUL, so the token "\0" measures 0; the added 1 makes it
        // insert a single zero byte.
        s.insert(at, t, std::char_traits<char>::length(t) + (*t == 0));
        break;
      }
      case 3:
        if (!s.empty()) {
          const std::size_t from = rng() % s.size();
          // substr copies the piece (1 to 64 bytes, cut short at the end) before the insert moves
          // the bytes it came from.
          s.insert(at, s.substr(from, 1 + rng() % 64));
        }
        break;
      default:
        s.insert(at, std::string(1 + rng() % 4, static_cast<char>(rng())));
    }
  }
  return s;
}

// The input being run, printed (escaped) when a target traps or aborts, so a failure
// found here can be replayed.
const std::string* g_current = nullptr;

// Uses write because stdio is not async-signal-safe. A byte outside printable ASCII, a quote or a
// backslash becomes four characters, so a newline prints as \x0a.
void print_current(int sig) {
  static const char hex[] = "0123456789abcdef";
  const char head[] = "random driver: failing input: \"";
  ::write(2, head, sizeof head - 1);
  if (g_current) {
    for (unsigned char c : *g_current) {
      char out[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
      if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"')
        ::write(2, &c, 1);
      else
        ::write(2, out, 4);
    }
  }
  ::write(2, "\"\n", 2);
  // With the default action back, raising the signal again ends the process by that same signal,
  // so whoever started the driver still sees the crash.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGILL, print_current);
  std::signal(SIGABRT, print_current);
  std::signal(SIGSEGV, print_current);
  double seconds = 10;
  long runs = -1;
  std::uint64_t seed = std::random_device{}();
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (arg == "--runs" && i + 1 < argc)
      runs = std::atol(argv[++i]);
    else if (arg == "--seed" && i + 1 < argc)
      seed = std::strtoull(argv[++i], nullptr, 10);
    else if (std::filesystem::is_directory(arg)) {
      for (const auto& e : std::filesystem::directory_iterator(arg)) {
        std::ifstream in(e.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
  }
  // Picking a seed takes a remainder by corpus.size(), so the list must not be empty.
  if (corpus.empty()) corpus.emplace_back("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  // Line buffering gets the seed line out before a crash, even when stdout is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("random driver: seed %llu, %zu seeds\n", static_cast<unsigned long long>(seed),
              corpus.size());
  std::mt19937_64 rng(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long done = 0;
  // A negative count means run until the deadline; with --runs 0 or more the clock is ignored.
  for (; runs < 0 ? std::chrono::steady_clock::now() < end : done < runs; ++done) {
    std::string input;
    // About one input in eight is pure noise of 0 to 511 bytes. The rest start from a mutated
    // seed, and about a quarter of those get a second seed appended and are mutated again.
    if (rng() % 8 == 0) {
      input.resize(rng() % 512);
      for (char& c : input) c = static_cast<char>(rng());
    } else {
      input = mutate(corpus[rng() % corpus.size()], rng);
      if (rng() % 4 == 0) input = mutate(input + corpus[rng() % corpus.size()], rng);
    }
    g_current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::printf("random driver: %ld inputs, no failure\n", done);
  return 0;
}

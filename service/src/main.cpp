// orvane-service --listen HOST:PORT --data DIR [--web DIR] [--auth local|email]
//                [--public-origin https://HOST[:PORT]]
//                [--ai-url URL --ai-model NAME [--ai-timeout-ms N]]   (key: ORVANE_AI_KEY)
//                [--google-client-id ID] [--google-auth-url URL] [--google-token-url URL]
//                [--google-revoke-url URL] [--google-api-url URL]
// Environment: ORVANE_GOOGLE_CLIENT_SECRET (the Google client's secret),
//              ORVANE_CALENDAR_KEY (64 hex digits; else a key file in the data folder).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unicode/uclean.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include "account/routes.h"
#include "agents/routes.h"
#include "ai/chat.h"
#include "assistants/routes.h"
#include "auth/routes.h"
#include "autonomy/routes.h"
#include "calendar/calendar.h"
#include "calendar/routes.h"
#include "captures/routes.h"
#include "http/app.h"
#include "items/routes.h"
#include "people/routes.h"
#include "plugins/routes.h"
#include "reviews/routes.h"
#include "store/pool.h"
#include "today/routes.h"
#include "util/clock.h"
#include "util/crypto.h"

using namespace orvane::service;

namespace {

int usage(const char* message) {
  std::fprintf(stderr,
               "orvane-service: %s\n"
               "usage: orvane-service --listen 127.0.0.1:PORT --data DIR [--web DIR] "
               "[--auth local|email] [--public-origin https://HOST[:PORT]]\n"
               "       [--ai-url URL --ai-model NAME [--ai-timeout-ms N]]   "
               "(the model's key from the environment variable ORVANE_AI_KEY)\n",
               message);
  return 2;
}

bool parse_listen(const std::string& value, Config& cfg) {
  auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  cfg.host = value.substr(0, colon);
  try {
    std::size_t used = 0;
    cfg.port = std::stoi(value.substr(colon + 1), &used);
    if (used != value.size() - colon - 1) return false;
  } catch (...) {
    return false;
  }
  return cfg.port >= 0 && cfg.port <= 65535;
}

// One person's records: the folder readable by that user only, and every file in it,
// whoever made them (a launcher's mkdir, an older version, a copy from a backup).
bool keep_private(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, ec);
  if (ec) return false;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file(ec))
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, ec);
  return !ec;
}

// "http(s)://host[:port]" and nothing more: the Host check compares names exactly.
bool valid_origin(const std::string& origin) {
  const auto scheme = origin.find("://");
  if (scheme == std::string::npos) return false;
  const std::string name = origin.substr(scheme + 3);
  const std::string s = origin.substr(0, scheme);
  return (s == "http" || s == "https") && !name.empty() &&
         name.find_first_of("/?#@ \t") == std::string::npos;
}

// Every connection is a descriptor; the default soft limit (1024) would cap concurrent
// clients far below what the server can serve, so take the hard limit.
void raise_descriptor_limit() {
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) != 0 || nofile.rlim_cur >= nofile.rlim_max) return;
  nofile.rlim_cur = nofile.rlim_max;
  setrlimit(RLIMIT_NOFILE, &nofile);
}

std::string hex_key(const char* hex) {
  std::string out;
  for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    const std::string pair{hex[i], hex[i + 1]};
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return "";
    out += static_cast<char>(std::stoi(pair, nullptr, 16));
  }
  return std::strlen(hex) == 64 ? out : "";
}

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1" || host == "[::1]";
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are taken by sigwait at the end, not by whichever thread they hit; blocked
  // first thing so that no thread ever starts without the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  Config cfg;
  GoogleConfig google;
  bool have_listen = false;
  ChatModel ai;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--listen") {
      const char* v = next();
      if (!v || !parse_listen(v, cfg)) return usage("--listen needs HOST:PORT");
      have_listen = true;
    } else if (arg == "--data") {
      const char* v = next();
      if (!v) return usage("--data needs a folder");
      cfg.data_dir = v;
    } else if (arg == "--web") {
      const char* v = next();
      if (!v) return usage("--web needs a folder");
      cfg.web_dir = v;
    } else if (arg == "--auth") {
      const char* v = next();
      if (v && std::strcmp(v, "local") == 0)
        cfg.auth = AuthMode::Local;
      else if (v && std::strcmp(v, "email") == 0)
        cfg.auth = AuthMode::Email;
      else
        return usage("--auth is local or email");
    } else if (arg == "--public-origin") {
      const char* v = next();
      if (!v || !valid_origin(v)) return usage("--public-origin needs https://HOST[:PORT]");
      cfg.public_origin = v;
    } else if (arg == "--ai-url") {
      const char* v = next();
      if (!v || !is_chat_url(v)) return usage("--ai-url needs an http(s) chat-completions URL");
      ai.url = v;
    } else if (arg == "--ai-model") {
      const char* v = next();
      if (!v || !*v) return usage("--ai-model needs a model name");
      ai.model = v;
    } else if (arg == "--ai-timeout-ms") {
      const char* v = next();
      int ms = 0;
      try {
        ms = v ? std::stoi(v) : 0;
      } catch (...) {
      }
      if (ms < 100 || ms > 120000) return usage("--ai-timeout-ms is 100 to 120000");
      ai.timeout = std::chrono::milliseconds(ms);
    } else if (arg.rfind("--google-", 0) == 0) {
      const char* v = next();
      if (!v) return usage((arg + " needs a value").c_str());
      if (arg == "--google-client-id")
        google.client_id = v;
      else if (arg == "--google-auth-url")
        google.auth_url = v;
      else if (arg == "--google-token-url")
        google.token_url = v;
      else if (arg == "--google-revoke-url")
        google.revoke_url = v;
      else if (arg == "--google-api-url")
        google.api_url = v;
      else
        return usage(("unknown argument " + arg).c_str());
    } else if (arg == "--help" || arg == "-h") {
      usage("help");
      return 0;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (!have_listen) return usage("--listen is required");
  if (ai.url.empty() != ai.model.empty()) return usage("--ai-url and --ai-model go together");
  // A secret never goes on the command line, where every user of the machine sees it.
  if (const char* key = std::getenv("ORVANE_AI_KEY")) ai.key = key;
  // The test kit fixes the day the service lives in; nothing else sets this.
  if (const char* start = std::getenv("ORVANE_TEST_NOW")) {
    std::string at;
    if (!parse_timestamp(start, at)) return usage("ORVANE_TEST_NOW needs an ISO timestamp");
    set_clock_start(timestamp_ms(at));
    std::fprintf(stderr, "orvane-service: clock set to %s for tests\n", at.c_str());
  }
  if (cfg.data_dir.empty()) return usage("--data is required");
  // The local mode hands a code for any address to whoever asks, which is only sound
  // when nobody but this machine's user can ask.
  if (cfg.auth == AuthMode::Local && !is_loopback_host(cfg.host))
    return usage("--auth local only listens on a loopback address; use --auth email");
  if (cfg.web_dir && !std::filesystem::is_regular_file(*cfg.web_dir / "index.html"))
    std::fprintf(stderr, "orvane-service: note: %s has no index.html yet\n", cfg.web_dir->c_str());

  init_crypto();
  init_chat_client();
  // Everything this program creates (the database, its journal, the key) is private.
  ::umask(077);
  std::error_code ec;
  std::filesystem::create_directories(cfg.data_dir, ec);
  if (ec || !keep_private(cfg.data_dir)) {
    std::fprintf(stderr, "orvane-service: cannot create %s privately: %s\n", cfg.data_dir.c_str(),
                 ec ? ec.message().c_str() : "permission denied");
    return 1;
  }
  // Readers for parallel requests: each GET holds one for its whole run, so as many as
  // there are workers, less the few that wait for the writer at any time.
  constexpr int kReaders = 12;
  // Handler workers: on two cores SQLite keeps them busy; more only add waiting.
  cfg.workers = 16;
  raise_descriptor_limit();
  auto pool = Pool::open(cfg.data_dir / "orvane.db", kReaders);
  if (!pool) {
    std::fprintf(stderr, "orvane-service: %s\n", pool.error().c_str());
    return 1;
  }
  auto secret = load_or_create_secret(cfg.data_dir / "sign-in.key", 32);
  if (!secret) {
    std::fprintf(stderr, "orvane-service: %s\n", secret.error().c_str());
    return 1;
  }
  // The key that seals calendar tokens: from the environment when a deployment keeps
  // it elsewhere than beside the database, else its own file in the data folder.
  std::string calendar_key;
  if (const char* hex = std::getenv("ORVANE_CALENDAR_KEY"); hex && *hex) {
    calendar_key = hex_key(hex);
    if (calendar_key.size() != 32) return usage("ORVANE_CALENDAR_KEY needs 64 hex digits");
  } else {
    auto key = load_or_create_secret(cfg.data_dir / "calendar-tokens.key", 32);
    if (!key) {
      std::fprintf(stderr, "orvane-service: %s\n", key.error().c_str());
      return 1;
    }
    calendar_key = *key;
  }
  if (const char* secret = std::getenv("ORVANE_GOOGLE_CLIENT_SECRET"))
    google.client_secret = secret;
  keep_private(cfg.data_dir);  // the journal files SQLite made just now

  App app(cfg, **pool);
  register_auth_routes(app, CodeKey{*secret});
  register_account_routes(app);
  register_item_routes(app);
  register_people_routes(app);
  register_capture_routes(app);
  register_today_routes(app);
  register_review_routes(app, ai.url.empty() ? std::nullopt : std::optional<ChatModel>(ai));
  auto calendar = register_calendar_routes(app, google, calendar_key);
  register_agent_routes(app);
  register_autonomy_routes(app);
  register_assistant_routes(app);
  register_plugin_routes(app, *calendar);
  app.set_bearer_resolver([](Database& db, const std::string& token) -> Result<Caller> {
    if (is_assistant_token(token)) {
      if (auto caller = assistant_caller(db, token)) return *caller;
      return fail(401, "Reconecte o agente pela seção Plugins.");
    }
    if (auto caller = api_key_caller(db, token)) return *caller;
    return fail(401, "Credencial não encontrada ou já revogada.");
  });
  if (!app.bind()) return 1;
  std::printf("orvane-service listening on http://%s:%d\n", app.config().host.c_str(),
              app.config().port);
  std::fflush(stdout);

  app.start();
  calendar->start_background(std::chrono::minutes(15));
  int sig = 0;
  sigwait(&stop_signals, &sig);
  app.stop();
  calendar.reset();  // its background sync ends before the database closes
  pool->reset();     // closes the database, folding the WAL back in
  u_cleanup();
  return 0;
}

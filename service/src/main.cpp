// orvane-service [--config FILE] --listen HOST:PORT --data DIR [--web DIR] [--auth local|email]
//                [--public-origin https://HOST[:PORT]] [--trusted-proxies ADDR,...]
//                [--smtp-host H --smtp-port N --smtp-tls starttls|implicit|none
//                 --smtp-user U --smtp-password-file F --smtp-from ADDR]
//                [--ai-url URL --ai-model NAME [--ai-timeout-ms N]]   (key: ORVANE_AI_KEY)
//                [--google-client-id ID] [--google-auth-url URL] [--google-token-url URL]
//                [--google-revoke-url URL] [--google-api-url URL]
//                [--backup-dir DIR --backup-keep N --backup-at HH:MM] [--log-requests on|off]
//                [--print-config]
// orvane-service backup --data DIR --to FILE
// orvane-service restore --data DIR --from FILE
// Every flag is also a key of the configuration file (settings/settings.cpp); flags win.
// Environment: ORVANE_GOOGLE_CLIENT_SECRET (the Google client's secret),
//              ORVANE_CALENDAR_KEY (64 hex digits; else a key file in the data folder),
//              ORVANE_SMTP_PASSWORD (else the file named by --smtp-password-file).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <fstream>
#include <sstream>

#include <unicode/uclean.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "mail/smtp.h"
#include "people/routes.h"
#include "plugins/routes.h"
#include "reviews/routes.h"
#include "settings/settings.h"
#include "store/backup.h"
#include "store/pool.h"
#include "today/routes.h"
#include "transfer/routes.h"
#include "util/clock.h"
#include "util/crypto.h"

using namespace orvane::service;

namespace {

int usage(const char* message) {
  std::fprintf(stderr,
               "orvane-service: %s\n"
               "usage: orvane-service [--config FILE] --listen 127.0.0.1:PORT --data DIR "
               "[--web DIR] [--auth local|email] [--public-origin https://HOST[:PORT]] ...\n"
               "       orvane-service --config FILE --print-config\n"
               "       orvane-service backup --data DIR --to FILE\n"
               "       orvane-service restore --data DIR --from FILE\n"
               "(every flag is also a key of the configuration file; see service/README.md)\n",
               message);
  return 2;
}

// Held by a running service for its whole life (the kernel lets go when the process ends,
// however it ends). A restore takes it too, so it never replaces the database under a
// running service, and two services never write one folder.
std::expected<void, std::string> lock_data_folder(const std::filesystem::path& dir) {
  const int fd = ::open((dir / "orvane.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot lock " + dir.string());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::unexpected(dir.string() + " is in use by another orvane-service; stop it first");
  }
  return {};  // the descriptor stays open, and with it the lock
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

struct Loaded {
  Settings settings;
  bool print = false;
  bool help = false;
};

// The configuration file first (wherever --config stands), then every flag over it.
std::expected<Loaded, std::string> read_settings(int argc, char** argv) {
  Loaded out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") != 0) continue;
    if (i + 1 >= argc) return std::unexpected("--config needs a file");
    if (auto r = load_settings_file(argv[i + 1], out.settings); !r)
      return std::unexpected(r.error());
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--config") {
      ++i;
    } else if (arg == "--print-config") {
      out.print = true;
    } else if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--smtp-password") {
      return std::unexpected(
          "the SMTP password is never a flag; use ORVANE_SMTP_PASSWORD or --smtp-password-file");
    } else if (is_setting_flag(arg)) {
      if (i + 1 >= argc) return std::unexpected(arg + " needs a value");
      if (auto r = apply_setting_flag(arg, argv[++i], out.settings); !r)
        return std::unexpected(r.error());
    } else {
      return std::unexpected("unknown argument " + arg);
    }
  }
  return out;
}

// The password of the mail server: from the environment, or from a file only its owner
// may read (a password readable by others is refused, not used).
std::expected<std::string, std::string> smtp_password(const SmtpSettings& s) {
  if (const char* env = std::getenv("ORVANE_SMTP_PASSWORD"); env && *env) return std::string(env);
  if (s.password_file.empty()) return std::string();
  struct stat st {};
  if (::stat(s.password_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(s.password_file + ": cannot be read");
  if (st.st_mode & 077)
    return std::unexpected(s.password_file +
                           ": readable by others; make it readable by its owner only (chmod 600)");
  std::ifstream in(s.password_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string password = text.str();
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
    password.pop_back();
  return password;
}

std::expected<SmtpServer, std::string> smtp_server(const SmtpSettings& s) {
  if (s.host.empty() || s.from.empty())
    return std::unexpected("--auth email needs --smtp-host and --smtp-from");
  SmtpServer server;
  server.host = s.host;
  server.port = s.port;
  server.tls = s.tls == "implicit" ? SmtpTls::Implicit
               : s.tls == "none"   ? SmtpTls::None
                                   : SmtpTls::StartTls;
  // Without TLS the password and the codes cross the network in the clear.
  if (server.tls == SmtpTls::None && !is_loopback_host(s.host))
    return std::unexpected("--smtp-tls none only for a mail relay on this machine");
  server.user = s.user;
  server.from = s.from;
  auto password = smtp_password(s);
  if (!password) return std::unexpected(password.error());
  server.password = std::move(*password);
  if (!server.password.empty() && server.user.empty())
    return std::unexpected("an SMTP password needs --smtp-user");
  return server;
}

// orvane-service backup --data DIR --to FILE | restore --data DIR --from FILE
int backup_command(int argc, char** argv) {
  const bool backup = std::strcmp(argv[1], "backup") == 0;
  std::string data, file;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--data")
      data = argv[i + 1];
    else if (flag == (backup ? "--to" : "--from"))
      file = argv[i + 1];
    else
      return usage(("unknown argument " + flag).c_str());
  }
  if (data.empty() || file.empty() || argc % 2 != 0)
    return usage(backup ? "backup needs --data DIR --to FILE"
                        : "restore needs --data DIR --from FILE");
  ::umask(077);
  const std::filesystem::path database = std::filesystem::path(data) / "orvane.db";
  if (backup) {
    auto done = backup_database(database, file);
    if (!done) {
      std::fprintf(stderr, "orvane-service: backup failed: %s\n", done.error().c_str());
      return 1;
    }
    std::printf("backup written to %s (integrity ok)\n", file.c_str());
    return 0;
  }
  if (std::filesystem::exists(data)) {
    if (auto locked = lock_data_folder(data); !locked) {
      std::fprintf(stderr, "orvane-service: restore failed: %s\n", locked.error().c_str());
      return 1;
    }
  }
  auto done = restore_database(file, database);
  if (!done) {
    std::fprintf(stderr, "orvane-service: restore failed: %s\n", done.error().c_str());
    return 1;
  }
  std::printf("restored %s from %s (integrity ok)\n", database.c_str(), file.c_str());
  if (!done->empty()) std::printf("the database it replaced is kept as %s\n", done->c_str());
  return 0;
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

  if (argc > 1 && (std::strcmp(argv[1], "backup") == 0 || std::strcmp(argv[1], "restore") == 0))
    return backup_command(argc, argv);

  auto loaded = read_settings(argc, argv);
  if (!loaded) return usage(loaded.error().c_str());
  const Settings& settings = loaded->settings;
  if (loaded->print) {
    std::fputs(settings_as_toml(settings).c_str(), stdout);
    return 0;
  }
  if (loaded->help) {
    usage("help");
    return 0;
  }

  Config cfg;
  GoogleConfig google;
  ChatModel ai;
  if (settings.listen.empty() || !parse_listen(settings.listen, cfg.host, cfg.port))
    return usage("--listen is required");
  cfg.data_dir = settings.data;
  if (!settings.web.empty()) cfg.web_dir = settings.web;
  cfg.auth = settings.auth == "email" ? AuthMode::Email : AuthMode::Local;
  if (!settings.public_origin.empty()) cfg.public_origin = settings.public_origin;
  cfg.trusted_proxies = settings.trusted_proxies;
  cfg.log_requests = settings.log_requests;
  ai.url = settings.ai_url;
  ai.model = settings.ai_model;
  ai.timeout = std::chrono::milliseconds(settings.ai_timeout_ms);
  google.client_id = settings.google_client_id;
  if (!settings.google_auth_url.empty()) google.auth_url = settings.google_auth_url;
  if (!settings.google_token_url.empty()) google.token_url = settings.google_token_url;
  if (!settings.google_revoke_url.empty()) google.revoke_url = settings.google_revoke_url;
  if (!settings.google_api_url.empty()) google.api_url = settings.google_api_url;
  std::optional<SmtpServer> mail;
  if (cfg.auth == AuthMode::Email) {
    auto server = smtp_server(settings.smtp);
    if (!server) return usage(server.error().c_str());
    mail = std::move(*server);
  }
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
  if (auto locked = lock_data_folder(cfg.data_dir); !locked) {
    std::fprintf(stderr, "orvane-service: %s\n", locked.error().c_str());
    return 1;
  }
  // Readers: one for each read worker, and more for the answers of changes (read once
  // committed), POSTs that only read, streamed exports and calendar syncs.
  constexpr int kReaders = 12;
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
  register_auth_routes(app, CodeKey{*secret}, mail);
  register_account_routes(app);
  register_item_routes(app);
  register_people_routes(app);
  register_capture_routes(app);
  register_today_routes(app);
  register_transfer_routes(app);
  register_review_routes(app, ai.url.empty() ? std::nullopt : std::optional<ChatModel>(ai));
  auto calendar = register_calendar_routes(app, google, calendar_key);
  if (!ai.url.empty()) calendar->set_model(ai);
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
  std::optional<NightlyBackup> nightly;
  if (!settings.backup_dir.empty())
    nightly.emplace(cfg.data_dir / "orvane.db", settings.backup_dir, settings.backup_keep,
                    std::stoi(settings.backup_at.substr(0, 2)),
                    std::stoi(settings.backup_at.substr(3)));
  int sig = 0;
  sigwait(&stop_signals, &sig);
  app.stop();
  nightly.reset();
  calendar.reset();  // its background sync ends before the database closes
  pool->reset();     // closes the database, folding the WAL back in
  u_cleanup();
  return 0;
}

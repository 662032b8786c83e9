#pragma once
// What the service is told at start: one table of options, each settable in the
// configuration file (TOML, `key` or `[section] key`) and as a flag (`--section-key`).
// The file is read first, flags then override it. Secrets are neither: they come from
// the environment or from a file only its owner can read.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::service {

struct SmtpSettings {
  std::string host;  // empty: no mail server
  int port = 587;
  std::string tls = "starttls";  // "starttls", "implicit" or "none" (a relay on this machine)
  std::string user;
  std::string password_file;  // else ORVANE_SMTP_PASSWORD
  std::string from;           // "Orvane <codes@example.com>" or a bare address
};

struct Settings {
  std::string listen;  // HOST:PORT
  std::string data;
  std::string web;
  std::string auth = "local";
  std::string public_origin;
  std::vector<std::string> trusted_proxies;  // addresses whose X-Forwarded-For is believed
  bool log_requests = true;
  SmtpSettings smtp;
  std::string ai_url, ai_model;
  int ai_timeout_ms = 8000;
  std::string google_client_id, google_auth_url, google_token_url, google_revoke_url,
      google_api_url;
  std::string backup_dir;  // empty: no nightly backup
  int backup_keep = 7;
  std::string backup_at = "03:00";  // local time
};

using SettingValue = std::variant<std::string, std::int64_t, bool, std::vector<std::string>>;

// Reads a configuration file into `s`; an error names the file and line.
std::expected<void, std::string> load_settings_file(const std::string& path, Settings& s);
// The same from text (`name` stands for the file in messages).
std::expected<void, std::string> load_settings_text(std::string_view text, std::string_view name,
                                                    Settings& s);

// Whether `flag` ("--smtp-host") names a setting.
bool is_setting_flag(std::string_view flag);
// Applies one flag with its value as typed on the command line.
std::expected<void, std::string> apply_setting_flag(std::string_view flag, std::string_view value,
                                                    Settings& s);

// Every setting that has a value, as a configuration file that reads back to the same.
std::string settings_as_toml(const Settings& s);

// Shared checks (also used where flags are combined).
bool parse_listen(std::string_view value, std::string& host, int& port);
bool valid_origin(std::string_view origin);
bool valid_ip_address(const std::string& address);

}  // namespace orvane::service

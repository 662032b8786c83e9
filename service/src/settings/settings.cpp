/*
 * Reads, checks and prints the service's settings through one table of options, where each row
 * ties a dotted key to a checked setter and a getter. Configuration text and command-line flags
 * are both turned into a SettingValue of the row's kind and go through the same setter, so a value
 * meets the same rules from either source. Values are written straight into the caller's Settings:
 * a later call overrides an earlier one, and after an error the keys handled before it stay
 * changed. Printing walks the same table in row order.
 */
#include "settings/settings.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <toml++/toml.h>

#include "ai/chat.h"

namespace orvane::service {

namespace {

// Says which SettingValue alternative an option holds: string, 64-bit integer, bool or vector of
// strings. The setters call std::get without testing, so from_toml and apply_setting_flag must
// deliver exactly that alternative, or it throws.
enum class Kind { Text, Integer, Boolean, List };

using Check = std::expected<void, std::string>;

// One row of the table. An error from `set` is only the end of a sentence, such as "needs a
// folder"; the caller puts the key or flag, and for a file the line, in front.
struct Option {
  const char* key;  // "smtp.host": section and name
  Kind kind;
  std::function<Check(Settings&, const SettingValue&)> set;
  std::function<std::optional<SettingValue>(const Settings&)> get;  // nullopt: not set
};

// Returning std::unexpected lets the same helper serve functions that return a Check and those
// that return a value.
std::unexpected<std::string> bad(std::string why) {
  return std::unexpected(std::move(why));
}

// Also used for the Google URLs, so a change to is_chat_url reaches those settings too.
bool http_url(const std::string& url) {
  return is_chat_url(url);
}

// NUL needs its own search: inside the find_first_of literal it would end the string and be
// ignored.
bool no_line_breaks(const std::string& s) {
  return s.find_first_of("\r\n") == std::string::npos && s.find('\0') == std::string::npos;
}

// A text setting with a check; `why` says what is expected.
Option text_option(const char* key, std::function<std::string&(Settings&)> field,
                   std::function<bool(const std::string&)> ok, const char* why) {
  // `key` and `why` are kept as bare pointers, so they must outlive the table; string literals do.
  return Option{key, Kind::Text,
                [field, ok, why](Settings& s, const SettingValue& v) -> Check {
                  const auto& t = std::get<std::string>(v);
                  // The line-break test covers each text setting, even one passed nullptr for
                  // `ok`, which becomes an empty std::function and is skipped.
                  if (!no_line_breaks(t) || (ok && !ok(t))) return bad(why);
                  field(s) = t;
                  return {};
                },
                [field](const Settings& s) -> std::optional<SettingValue> {
                  // One accessor serves both writing and reading, hence the const_cast; nothing is
                  // modified here.
                  const std::string& t = field(const_cast<Settings&>(s));
                  // An empty text counts as not set, so settings_as_toml leaves it out.
                  if (t.empty()) return std::nullopt;
                  return t;
                }};
}

Option text(const char* key, std::string Settings::*field,
            std::function<bool(const std::string&)> ok, const char* why) {
  return text_option(
      key, [field](Settings& s) -> std::string& { return s.*field; }, ok, why);
}

// Same as text(), for members of the nested SmtpSettings, which a pointer to a Settings member
// cannot reach.
Option smtp_text(const char* key, std::string SmtpSettings::*field,
                 std::function<bool(const std::string&)> ok, const char* why) {
  return text_option(
      key, [field](Settings& s) -> std::string& { return s.smtp.*field; }, ok, why);
}

// Both limits are inclusive. The getter has no "not set" state, so integers are printed even when
// nobody changed them.
Option integer(const char* key, std::function<int&(Settings&)> field, int lo, int hi) {
  return Option{key, Kind::Integer,
                [field, lo, hi](Settings& s, const SettingValue& v) -> Check {
                  const auto n = std::get<std::int64_t>(v);
                  // Compared as 64 bits before the cast: 4294967297 is refused here, where
                  // narrowing first could turn it into 1.
                  if (n < lo || n > hi)
                    return bad("needs a whole number from " + std::to_string(lo) + " to " +
                               std::to_string(hi));
                  field(s) = static_cast<int>(n);
                  return {};
                },
                [field](const Settings& s) -> std::optional<SettingValue> {
                  return static_cast<std::int64_t>(field(const_cast<Settings&>(s)));
                }};
}

// The length and digit tests run first, so std::stoi sees two digits and cannot throw. "07:30"
// passes, "7:30" fails on length and "24:00" on the hour.
bool clock_time(const std::string& t) {
  return t.size() == 5 && t[2] == ':' && std::isdigit(static_cast<unsigned char>(t[0])) &&
         std::isdigit(static_cast<unsigned char>(t[1])) &&
         std::isdigit(static_cast<unsigned char>(t[3])) &&
         std::isdigit(static_cast<unsigned char>(t[4])) && std::stoi(t.substr(0, 2)) < 24 &&
         std::stoi(t.substr(3)) < 60;
}

// Built on the first call and kept for the life of the program, so pointers from find_option stay
// valid. Rows of one section must stay next to each other, because settings_as_toml starts a new
// header whenever the section changes.
const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      text(
          "listen", &Settings::listen,
          [](const std::string& v) {
            // parse_listen needs somewhere to write; only its verdict matters here, and the
            // setting keeps the original text.
            std::string h;
            int p = 0;
            return parse_listen(v, h, p);
          },
          "needs HOST:PORT"),
      text("data", &Settings::data, nullptr, "needs a folder"),
      text("web", &Settings::web, nullptr, "needs a folder"),
      text(
          "auth", &Settings::auth,
          [](const std::string& v) { return v == "local" || v == "email"; },
          "is \"local\" or \"email\""),
      text(
          "public_origin", &Settings::public_origin,
          [](const std::string& v) { return valid_origin(v); }, "needs https://HOST[:PORT]"),
      Option{"trusted_proxies", Kind::List,
             [](Settings& s, const SettingValue& v) -> Check {
               const auto& list = std::get<std::vector<std::string>>(v);
               // The whole list is checked before it is assigned, so one bad entry leaves the
               // previous list in place. A good list replaces the old one and is not appended to
               // it.
               for (const auto& a : list)
                 if (!valid_ip_address(a))
                   return bad("needs IP addresses; \"" + a + "\" is not one");
               s.trusted_proxies = list;
               return {};
             },
             [](const Settings& s) -> std::optional<SettingValue> {
               if (s.trusted_proxies.empty()) return std::nullopt;
               return s.trusted_proxies;
             }},
      Option{"log_requests", Kind::Boolean,
             [](Settings& s, const SettingValue& v) -> Check {
               s.log_requests = std::get<bool>(v);
               return {};
             },
             [](const Settings& s) -> std::optional<SettingValue> { return s.log_requests; }},
      smtp_text(
          "smtp.host", &SmtpSettings::host,
          [](const std::string& v) {
            // Refusing ':' keeps a port out of the host name: "mail:25" fails, as the port has its
            // own key.
            return !v.empty() && v.find_first_of(" /?#@:") == std::string::npos;
          },
          "needs a host name"),
      integer(
          "smtp.port", [](Settings& s) -> int& { return s.smtp.port; }, 1, 65535),
      smtp_text(
          "smtp.tls", &SmtpSettings::tls,
          [](const std::string& v) { return v == "starttls" || v == "implicit" || v == "none"; },
          "is \"starttls\", \"implicit\" or \"none\""),
      smtp_text("smtp.user", &SmtpSettings::user, nullptr, "needs a user name"),
      smtp_text("smtp.password_file", &SmtpSettings::password_file, nullptr, "needs a file"),
      smtp_text(
          "smtp.from", &SmtpSettings::from,
          [](const std::string& v) { return v.find('@') != std::string::npos; },
          "needs an e-mail address"),
      text("ai.url", &Settings::ai_url, http_url, "needs an http(s) chat-completions URL"),
      text(
          "ai.model", &Settings::ai_model, [](const std::string& v) { return !v.empty(); },
          "needs a model name"),
      integer(
          "ai.timeout_ms", [](Settings& s) -> int& { return s.ai_timeout_ms; }, 100, 120000),
      text(
          "google.client_id", &Settings::google_client_id,
          [](const std::string& v) { return !v.empty(); }, "needs a client id"),
      text("google.auth_url", &Settings::google_auth_url, http_url, "needs an http(s) URL"),
      text("google.token_url", &Settings::google_token_url, http_url, "needs an http(s) URL"),
      text("google.revoke_url", &Settings::google_revoke_url, http_url, "needs an http(s) URL"),
      text("google.api_url", &Settings::google_api_url, http_url, "needs an http(s) URL"),
      text("backup.dir", &Settings::backup_dir, nullptr, "needs a folder"),
      integer(
          "backup.keep", [](Settings& s) -> int& { return s.backup_keep; }, 1, 1000),
      text("backup.at", &Settings::backup_at, clock_time, "needs a time of day HH:MM"),
  };
  return table;
}

const Option* find_option(std::string_view key) {
  for (const Option& o : options())
    if (key == o.key) return &o;
  return nullptr;
}

// "smtp.password_file" becomes "--smtp-password-file". Since '.' and '_' both turn into '-', two
// keys that differ only there would share a flag and the earlier row would take it.
std::string flag_of(std::string_view key) {
  std::string f = "--";
  for (char c : key) f += (c == '.' || c == '_') ? '-' : c;
  return f;
}

// A TOML value as the option's kind, or why it is the wrong kind.
std::expected<SettingValue, std::string> from_toml(const toml::node& node, Kind kind) {
  switch (kind) {
    case Kind::Text:
      if (auto v = node.value<std::string>(); v && node.is_string()) return *v;
      return bad("needs a text in quotes");
    case Kind::Integer:
      // value() may convert between types, for example a boolean to a number, so the node's own
      // type is tested first.
      if (node.is_integer()) return *node.value<std::int64_t>();
      return bad("needs a whole number");
    case Kind::Boolean:
      if (node.is_boolean()) return *node.value<bool>();
      return bad("needs true or false");
    case Kind::List: {
      const auto* array = node.as_array();
      if (!array) return bad("needs a list of texts");
      // An empty array is valid and gives an empty list; a single item that is not a text refuses
      // the whole array.
      std::vector<std::string> out;
      for (const auto& item : *array) {
        if (!item.is_string()) return bad("needs a list of texts");
        out.push_back(*item.value<std::string>());
      }
      return out;
    }
  }
  return bad("unknown kind");
}

std::string where(std::string_view name, const toml::source_region& r) {
  return std::string(name) + ":" + std::to_string(r.begin.line);
}

// Walks the top level with an empty prefix and calls itself once per known section, so `host`
// under [smtp] is looked up as "smtp.host". It stops at the first error.
Check load_table(const toml::table& table, const std::string& prefix, std::string_view name,
                 Settings& s) {
  for (const auto& [k, node] : table) {
    const std::string key = prefix + std::string(k.str());
    // Prefers the line of the key; a line of 0 means it has no position, and then the value's is
    // used.
    const auto at = where(name, k.source().begin.line ? k.source() : node.source());
    // Sections are one level deep. Any other table falls through to the lookup, so [mail] ends as
    // an unknown key and [smtp.host] as a value of the wrong kind.
    if (const auto* sub = node.as_table(); sub && prefix.empty()) {
      if (key == "smtp" || key == "ai" || key == "google" || key == "backup") {
        if (auto r = load_table(*sub, key + ".", name, s); !r) return r;
        continue;
      }
    }
    // Tested before the lookup, which would merely call the key unknown.
    if (key == "smtp.password")
      return bad(at +
                 ": smtp.password is never read from the configuration; put it in the "
                 "file named by smtp.password_file or in ORVANE_SMTP_PASSWORD");
    const Option* o = find_option(key);
    if (!o) return bad(at + ": unknown key " + key);
    auto value = from_toml(node, o->kind);
    if (!value) return bad(at + ": " + key + " " + value.error());
    if (auto r = o->set(s, *value); !r) return bad(at + ": " + key + " " + r.error());
  }
  return {};
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  // The bytes are taken as unsigned so that those of UTF-8 text, 0x80 and up, are not negative and
  // mistaken for control characters. They are copied unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string toml_text(const SettingValue& v) {
  if (const auto* t = std::get_if<std::string>(&v)) return quoted(*t);
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  std::string out = "[";
  for (const auto& item : std::get<std::vector<std::string>>(v)) {
    // Longer than the opening bracket means an item is already there; even an empty text adds its
    // two quotes.
    if (out.size() > 1) out += ", ";
    out += quoted(item);
  }
  return out + "]";
}

}  // namespace

// Splits at the last colon, so "[::1]:8080" gives the host "[::1]", brackets included, and port
// 8080. Port 0 is accepted. `host` and `port` are written only on success.
bool parse_listen(std::string_view value, std::string& host, int& port) {
  const auto colon = value.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == value.size()) return false;
  const std::string_view digits = value.substr(colon + 1);
  int p = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), p);
  // from_chars stops at the first character it cannot use, so "80x" is caught by comparing `end`,
  // and "-1" by the sign test. A number too large for int sets `ec`.
  if (ec != std::errc() || end != digits.data() + digits.size() || p < 0 || p > 65535) return false;
  host = std::string(value.substr(0, colon));
  port = p;
  return true;
}

// "http(s)://host[:port]" and nothing more: the Host check compares names exactly.
bool valid_origin(std::string_view origin) {
  const auto scheme = origin.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::string_view name = origin.substr(scheme + 3);
  const std::string_view s = origin.substr(0, scheme);
  return (s == "http" || s == "https") && !name.empty() &&
         name.find_first_of("/?#@ \t") == std::string_view::npos;
}

bool valid_ip_address(const std::string& address) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms. Host names and ranges with a
  // suffix such as /8 are refused.
  unsigned char buf[16];
  return inet_pton(AF_INET, address.c_str(), buf) == 1 ||
         inet_pton(AF_INET6, address.c_str(), buf) == 1;
}

std::expected<void, std::string> load_settings_text(std::string_view text, std::string_view name,
                                                    Settings& s) {
  // Declared outside the try block because load_table needs it afterwards. A syntax error returns
  // before that call, so `s` is then untouched.
  toml::table table;
  try {
    table = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    return bad(where(name, e.source()) + ": " + std::string(e.description()));
  }
  return load_table(table, "", name, s);
}

// The path doubles as the name shown in error messages. An empty file parses as an empty table and
// changes nothing.
std::expected<void, std::string> load_settings_file(const std::string& path, Settings& s) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return bad(path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return load_settings_text(text.str(), path, s);
}

bool is_setting_flag(std::string_view flag) {
  for (const Option& o : options())
    if (flag_of(o.key) == flag) return true;
  return false;
}

// The flag has to match a whole flag name, with the value passed separately. As in a file, the
// setter makes the final check.
std::expected<void, std::string> apply_setting_flag(std::string_view flag, std::string_view value,
                                                    Settings& s) {
  for (const Option& o : options()) {
    if (flag_of(o.key) != flag) continue;
    const std::string v(value);
    SettingValue parsed;
    switch (o.kind) {
      case Kind::Text:
        parsed = v;
        break;
      case Kind::Integer: {
        std::int64_t n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The entire value must be a number: "10s" leaves `end` short of the end, and a leading
        // '+' or space is refused by from_chars.
        if (ec != std::errc() || end != v.data() + v.size() || v.empty())
          return bad(std::string(flag) + " needs a whole number");
        parsed = n;
        break;
      }
      case Kind::Boolean:
        // Flags accept on and off as well as the true and false that a TOML file uses.
        if (v == "on" || v == "true")
          parsed = true;
        else if (v == "off" || v == "false")
          parsed = false;
        else
          return bad(std::string(flag) + " is on or off");
        break;
      case Kind::List: {
        std::vector<std::string> list;
        std::stringstream parts(v);
        // Empty pieces are dropped, so "a,,b" gives two items and an empty value clears the list.
        // Spaces are kept: in "a, b" the second item is " b".
        for (std::string item; std::getline(parts, item, ',');)
          if (!item.empty()) list.push_back(item);
        parsed = list;
        break;
      }
    }
    if (auto r = o.set(s, parsed); !r) return bad(std::string(flag) + " " + r.error());
    return {};
  }
  return bad("unknown argument " + std::string(flag));
}

// Keys without a section are gathered apart and put first, because in TOML a key that follows a
// [section] header belongs to that section.
std::string settings_as_toml(const Settings& s) {
  std::string top, sections;
  std::string section;
  for (const Option& o : options()) {
    const auto value = o.get(s);
    // Options that are not set produce no line, so an absent key and an empty text look the same
    // in the output.
    if (!value) continue;
    const std::string key = o.key;
    const auto dot = key.find('.');
    if (dot == std::string::npos) {
      top += key + " = " + toml_text(*value) + "\n";
      continue;
    }
    // The header is written when the section differs from the previous row's: "smtp.host" opens
    // [smtp], and "smtp.port" adds just its own line.
    if (key.substr(0, dot) != section) {
      section = key.substr(0, dot);
      sections += "\n[" + section + "]\n";
    }
    sections += key.substr(dot + 1) + " = " + toml_text(*value) + "\n";
  }
  return top + sections;
}

}  // namespace orvane::service

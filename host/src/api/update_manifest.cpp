/*
 * Turns the release JSON into an UpdateManifest for one platform and decides which URLs may be
 * fetched. parse_update_manifest reads the fields in a fixed order and returns the first problem
 * it meets as a sentence for the user. The package URL has to pass update_url_allowed, which works
 * on the scheme and host that the small helpers cut out and lower-case. The signature is only
 * carried along as text here; checking it is left to the code that has the package.
 */
#include "api/update_manifest.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace orvane::host {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The host part of "scheme://host[:port]/..." (no user info accepted).
std::optional<std::string> url_host(std::string_view rest) {
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  // In "a@b" the real host is b, so an authority with an @ is refused rather than split.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  // An IPv6 host has colons of its own, so it is cut at the bracket and not at the first colon:
  // "[::1]:8080" gives "[::1]". The brackets stay, as update_url_allowed compares with them.
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return lower(authority.substr(0, close + 1));
  }
  auto host = authority.substr(0, authority.find(':'));
  if (host.empty()) return std::nullopt;
  return lower(host);
}

using Json = nlohmann::json;

std::expected<std::optional<std::string>, std::string> optional_string(const Json& object,
                                                                       const char* key) {
  // A missing key and an explicit null both count as success without a value. contains comes first
  // because operator[] on a const object must not be given a missing key.
  if (!object.contains(key) || object[key].is_null()) return std::optional<std::string>{};
  if (!object[key].is_string())
    return std::unexpected(std::string("The update manifest's \"") + key + "\" is not text.");
  return std::optional<std::string>(object[key].get<std::string>());
}

std::expected<std::string, std::string> required_string(const Json& object, const char* key,
                                                        std::string_view where) {
  if (!object.contains(key))
    return std::unexpected(std::string(where) + " has no \"" + key + "\".");
  // A null value ends up here too, since it is present but not a string.
  if (!object[key].is_string() || object[key].get_ref<const std::string&>().empty())
    return std::unexpected(std::string(where) + "'s \"" + key + "\" is not a non-empty text.");
  return object[key].get<std::string>();
}

}  // namespace

std::string_view current_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

bool update_url_allowed(std::string_view url, UpdateTransport transport) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  auto scheme = lower(url.substr(0, colon));
  auto host = url_host(url.substr(colon + 3));
  if (!host) return false;
  if (scheme == "https") return true;
  return scheme == "http" && transport == UpdateTransport::allow_loopback_http &&
         (*host == "127.0.0.1" || *host == "localhost" || *host == "[::1]");
}

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json,
                                                                 std::string_view platform,
                                                                 UpdateTransport transport) {
  // The last argument turns exceptions off; a syntax error comes back as a discarded value
  // instead.
  Json doc = Json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return std::unexpected(std::string("The update manifest is not a JSON object."));
  UpdateManifest out;
  auto version = required_string(doc, "version", "The update manifest");
  if (!version) return std::unexpected(version.error());
  auto parsed = SemVer::parse(*version);
  if (!parsed) return std::unexpected("The update manifest's version: " + parsed.error());
  out.version = *parsed;
  out.version_text = *version;
  auto notes = optional_string(doc, "notes");
  if (!notes) return std::unexpected(notes.error());
  out.notes = *notes;
  auto date = optional_string(doc, "pub_date");
  if (!date) return std::unexpected(date.error());
  out.pub_date = *date;
  if (!doc.contains("platforms") || !doc["platforms"].is_object())
    return std::unexpected(std::string("The update manifest has no \"platforms\" object."));
  const std::string key(platform);
  // operator[] on this non-const document would insert a missing key as null, so contains is asked
  // first.
  if (!doc["platforms"].contains(key) || !doc["platforms"][key].is_object())
    return std::unexpected("The update offers no package for " + key + ".");
  const Json& entry = doc["platforms"][key];
  const std::string where = "The " + key + " package";
  auto url = required_string(entry, "url", where);
  if (!url) return std::unexpected(url.error());
  // A manifest that parses therefore already carries a URL the given transport allows.
  if (!update_url_allowed(*url, transport))
    return std::unexpected("The update package URL is not https: " + *url);
  auto signature = required_string(entry, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  out.url = *url;
  out.signature = *signature;
  return out;
}

}  // namespace orvane::host

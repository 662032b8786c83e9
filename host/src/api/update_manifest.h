#pragma once
// The release description the updater fetches: which version is offered, its notes, and per
// platform the package URL and its minisign signature (base64 of the .minisig file).
//   {"version": "0.1.11", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/semver.h"

namespace orvane::host {

// Which URLs the updater may fetch. Plain http exists only for loopback test servers; the
// program never turns it on.
enum class UpdateTransport { https_only, allow_loopback_http };

struct UpdateManifest {
  SemVer version;
  std::string version_text;  // as the manifest spells it (the page shows it)
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // of this platform's package
  std::string signature;  // base64 of the package's .minisig file
};

// "linux-x86_64", "linux-aarch64", … for the machine this was built for.
std::string_view current_platform_key();

// True for an absolute https URL with a host (or loopback http when the transport allows it).
bool update_url_allowed(std::string_view url, UpdateTransport transport);

// Refuses malformed JSON, missing or mistyped fields, a version that is not semantic, a
// platform without a package, and package URLs the transport does not allow.
std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json,
                                                                 std::string_view platform,
                                                                 UpdateTransport transport);

}  // namespace orvane::host

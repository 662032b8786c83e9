#pragma once
// Everything the host knows about itself, fixed at build time.

#include <array>
#include <string>
#include <string_view>

namespace orvane::host::config {

inline constexpr std::string_view product_name = "Orvane";
#ifndef ORVANE_VERSION
#error "ORVANE_VERSION must be set by the build (from the repository's VERSION file)"
#endif
inline constexpr std::string_view version = ORVANE_VERSION;
inline constexpr std::string_view package_name = "orvane-desktop";
inline constexpr std::string_view description = "Orvane for Linux";

struct WindowDefinition {
  std::string_view label;
  std::string_view title;
  std::string_view content;  // path in the asset table
  int width;
  int height;
  int min_width;
  int min_height;
};

inline constexpr WindowDefinition main_window{
    .label = "main",
    .title = "Orvane",
    .content = "index.html",
    .width = 1280,
    .height = 850,
    .min_width = 760,
    .min_height = 600,
};

// The application's own origin: a custom URI scheme served from the asset table.
inline constexpr std::string_view asset_scheme = "app";
inline constexpr std::string_view app_origin = "app://localhost";

// The deep-link facility's `desktop.schemes`.
inline constexpr std::array<std::string_view, 1> deep_link_schemes{"orvane"};

// Values that differ between builds (and the end-to-end build): supplied by the
// program's entry translation unit from CMake settings.
struct BuildSettings {
  std::string identifier;         // reverse-domain application id; names the config folder
  std::string service_origin;     // where `api_request` goes
  std::string production_origin;  // the vendor's https origin
  std::string update_endpoint;    // https URL of the stable-channel manifest
  std::string update_pubkey;      // base64 of a minisign public-key file (152 characters)
  bool require_signed_version = true;
  bool allow_automation = false;  // only the end-to-end build may be driven by WebDriver
  // The version this program reports and updates from: the repository's, except for the
  // end-to-end build of a newer release that the updater test installs.
  std::string version = std::string(config::version);
  // CA bundle for the update server instead of the system store: only the end-to-end build
  // sets it, to reach its loopback update server.
  std::string update_ca_file;
};

}  // namespace orvane::host::config

/*
 * Builds the policy text from a fixed table of directives, joined with "; ", and adds the script
 * hashes to one of them on the way.
 */
#include "config/csp.h"

#include <array>
#include <utility>

namespace orvane::host::config {

namespace {

// Directive order is part of the contract; script-src gets the hashes at serve time.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> directives{{
    {"default-src", "'self'"},
    {"script-src", "'self'"},
    {"style-src", "'self' 'unsafe-inline'"},
    {"img-src", "'self' asset: http://asset.localhost data: blob: https:"},
    {"font-src", "'self' data:"},
    {"media-src", "'self' blob:"},
    {"connect-src", "ipc: http://ipc.localhost 'self'"},
    {"frame-src", "'none'"},
    {"object-src", "'none'"},
    {"base-uri", "'self'"},
}};

}  // namespace

std::span<const std::string_view> global_script_hashes() {
  return {};
}

std::string content_security_policy(std::span<const std::string_view> page_script_hashes) {
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += name;
    policy += ' ';
    policy += sources;
    // Hashes must be added while script-src is the last directive written, before the next "; ".
    // One page hash gives "script-src 'self' 'sha256-…'; style-src …".
    if (name != "script-src") continue;
    for (auto hash : global_script_hashes()) {
      policy += ' ';
      policy += hash;
    }
    for (auto hash : page_script_hashes) {
      policy += ' ';
      policy += hash;
    }
  }
  return policy;
}

}  // namespace orvane::host::config

#pragma once
// The content security policy sent with every HTML page served from the asset table.

#include <span>
#include <string>
#include <string_view>

namespace orvane::host::config {

// Script hashes of inline scripts the host itself would place into pages. The bridge is a
// user script (it runs outside the policy), so there are none.
std::span<const std::string_view> global_script_hashes();

// The policy with the global hashes and the page's own (each "'sha256-…'") appended to script-src.
std::string content_security_policy(std::span<const std::string_view> page_script_hashes);

}  // namespace orvane::host::config

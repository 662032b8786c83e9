#pragma once

#include <string>
#include <string_view>

namespace orvane::host {

// Decodes bytes as UTF-8, putting U+FFFD in place of each maximal invalid subpart
// (the replacement browsers and the Unicode standard recommend).
std::string utf8_lossy(std::string_view bytes);

}  // namespace orvane::host

#pragma once
// The application icon (config/icons/256x256.png), compiled in for the window and About.

#include <span>

namespace orvane::host::config {

std::span<const unsigned char> app_icon_png();

}  // namespace orvane::host::config

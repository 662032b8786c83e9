#pragma once
// Assembles the application over GTK and WebKitGTK and runs it until the user quits.

#include "config/app_config.h"

namespace orvane::host {

// Returns the process exit status.
int run(const config::BuildSettings& settings, int argc, char** argv);

}  // namespace orvane::host

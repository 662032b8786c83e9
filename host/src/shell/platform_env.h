#pragma once

namespace orvane::host::shell {

// Adjusts the webview's environment for known-bad platforms before GTK starts. Never
// overrides a setting the user made.
void prepare_webview_environment();

}  // namespace orvane::host::shell

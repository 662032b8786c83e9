#pragma once
// WebDriver automation (end-to-end build, started with --automation only).

#include <functional>

#include <webkit2/webkit2.h>

namespace orvane::host::shell {

// Hands the existing view to the driver's session; `on_close` runs when the driver closes it.
void serve_automation(WebKitWebContext* context, WebKitWebView* view,
                      std::function<void()> on_close);

}  // namespace orvane::host::shell

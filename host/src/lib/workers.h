#pragma once
// Runs blocking command bodies off the main thread.

#include <functional>

namespace orvane::host {

// Each task gets a thread of its own: `api_request` bodies block while they wait for the
// proxy's request lock, so a fixed pool could starve when many wait at once.
void run_detached(std::function<void()> task);

}  // namespace orvane::host

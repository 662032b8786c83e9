#pragma once
// The captures area's endpoints.
namespace orvane::service {
class App;
void register_capture_routes(App& app);
}  // namespace orvane::service

#pragma once
// The today area's endpoints.
namespace orvane::service {
class App;
void register_today_routes(App& app);
}  // namespace orvane::service

#pragma once
// The people area's endpoints.
namespace orvane::service {
class App;
void register_people_routes(App& app);
}  // namespace orvane::service

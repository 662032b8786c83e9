#pragma once
// The items area's endpoints.
namespace orvane::service {
class App;
void register_item_routes(App& app);
}  // namespace orvane::service

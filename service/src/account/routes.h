#pragma once
// The account area's endpoints.
namespace orvane::service {
class App;
void register_account_routes(App& app);
}  // namespace orvane::service

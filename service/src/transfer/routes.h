#pragma once
// The transfer area's endpoints: GET /api/export and POST /api/import.
namespace orvane::service {
class App;
void register_transfer_routes(App& app);
}  // namespace orvane::service

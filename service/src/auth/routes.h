#pragma once
// The sign-in area's endpoints, and the session lookup it gives the HTTP layer.
#include "auth/sign_in.h"

namespace orvane::service {
class App;
void register_auth_routes(App& app, CodeKey key);
}  // namespace orvane::service

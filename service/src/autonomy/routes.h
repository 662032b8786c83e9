#pragma once
#include "http/app.h"

namespace orvane::service {

// The autonomy rules' endpoints, and the rules as the check every agent request passes.
void register_autonomy_routes(App& app);

}  // namespace orvane::service

#pragma once
#include "http/app.h"

namespace orvane::service {

class Calendar;
// GET /api/plugins: the state of every plugin the settings page shows.
void register_plugin_routes(App& app, Calendar& calendar);

}  // namespace orvane::service

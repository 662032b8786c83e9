#pragma once
// The calendar area's endpoints: the Google Calendar plugin and the calendar reads.
#include <chrono>
#include <memory>
#include <string>

#include "calendar/google.h"

namespace orvane::service {
class App;
class Calendar;
// The returned object owns the connections' background sync; keep it while serving.
std::unique_ptr<Calendar> register_calendar_routes(App& app, GoogleConfig google,
                                                   std::string token_key);
}  // namespace orvane::service

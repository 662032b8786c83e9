#pragma once
#include <string>
#include <vector>

namespace orvane::service {

// Schema steps in order; step N brings the database to user_version N. Never edit a
// released step: append a new one.
const std::vector<std::string>& migrations();

}  // namespace orvane::service

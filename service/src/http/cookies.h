#pragma once
// The one reader of request cookies: the session check and logout must agree on which
// session a request names, even when it carries the cookie twice.
#include <string>
#include <string_view>

namespace orvane::service {

// The value of the first cookie called `name` in a Cookie header ("" when absent), as
// browsers send the most specific path first.
std::string cookie_value(std::string_view header, std::string_view name);

}  // namespace orvane::service

#pragma once
// The sign-in area's endpoints, and the session lookup it gives the HTTP layer.
#include <optional>

#include "auth/sign_in.h"
#include "mail/smtp.h"

namespace orvane::service {
class App;
// `mail`: the server that delivers codes in "email" mode.
void register_auth_routes(App& app, CodeKey key, std::optional<SmtpServer> mail = std::nullopt);
}  // namespace orvane::service

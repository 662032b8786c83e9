#pragma once
// The e-mail that carries a sign-in code, in the language chosen on the sign-in page.
#include <string>

#include "mail/smtp.h"

namespace orvane::service {

// `locale` "pt-BR" or anything else for English; `expires_at` an ISO instant (UTC).
MailMessage sign_in_mail(const std::string& to, const std::string& locale, const std::string& code,
                         const std::string& expires_at);

}  // namespace orvane::service

/*
 * Builds the sign-in message as a subject, a plain text and an HTML version of the same words,
 * without sending it. The locale picks one of two fixed sets of texts, the expiry is made readable
 * and placed in the validity line, and both bodies are then joined from the same pieces.
 */
#include "mail/sign_in_mail.h"

namespace orvane::service {

namespace {

// Filled by position below, so a new or moved field must change in both languages at once.
struct Texts {
  const char* subject;
  const char* code_line;
  const char* validity;  // "{until}" is replaced by the expiry
  const char* not_you;
  const char* lang;
};

// The ten minutes are fixed words in both languages; only {until} follows `expires_at`, so a
// different lifetime needs these texts edited.
constexpr Texts kEnglish{"Your Orvane access code",
                         "Your access code:", "Valid for 10 minutes, once only (until {until}).",
                         "If you did not ask to sign in to Orvane, ignore this email.", "en"};
constexpr Texts kPortuguese{
    "Seu código de acesso ao Orvane",
    "Seu código de acesso:", "Válido por 10 minutos, uma única vez (até {until}).",
    "Se você não pediu para entrar no Orvane, ignore este e-mail.", "pt-BR"};

// "2026-12-15T15:52:00.000Z" → "2026-12-15 15:52 UTC"
std::string readable_expiry(const std::string& iso) {
  // Text too short or without the "T" is shown as it came. Otherwise characters 0–9 are the date
  // and 11–15 the time, and "UTC" is added without looking at the zone.
  if (iso.size() < 16 || iso[10] != 'T') return iso;
  return iso.substr(0, 10) + " " + iso.substr(11, 5) + " UTC";
}

std::string with_until(std::string pattern, const std::string& until) {
  const auto at = pattern.find("{until}");
  // 7 is the length of "{until}".
  if (at != std::string::npos) pattern.replace(at, 7, until);
  return pattern;
}

}  // namespace

MailMessage sign_in_mail(const std::string& to, const std::string& locale, const std::string& code,
                         const std::string& expires_at) {
  const Texts& t = locale == "pt-BR" ? kPortuguese : kEnglish;
  const std::string validity = with_until(t.validity, readable_expiry(expires_at));
  MailMessage m;
  m.to = to;
  m.subject = t.subject;
  m.text = std::string(t.code_line) + " " + code + "\r\n\r\n" + validity + "\r\n\r\n" + t.not_you +
           "\r\n";
  // Only fixed texts, the six digits and the service's own timestamp go into the HTML.
  m.html = std::string("<!doctype html><html lang=\"") + t.lang +
           "\"><body style=\"font-family:sans-serif\"><p>" + t.code_line +
           "</p><p style=\"font-size:28px;font-weight:bold;letter-spacing:4px\">" + code +
           "</p><p>" + validity + "</p><p style=\"color:#666\">" + t.not_you +
           "</p></body></html>\r\n";
  return m;
}

}  // namespace orvane::service

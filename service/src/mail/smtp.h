#pragma once
// Sending one message through an SMTP server with libcurl: implicit TLS (smtps), STARTTLS
// required, or plain only to a relay on this machine; AUTH when a user is set.
#include <chrono>
#include <expected>
#include <string>

namespace orvane::service {

enum class SmtpTls { StartTls, Implicit, None };

struct SmtpServer {
  std::string host;
  int port = 587;
  SmtpTls tls = SmtpTls::StartTls;
  std::string user;
  std::string password;  // never logged
  std::string from;      // "Name <address>" or "address"
  std::chrono::milliseconds timeout{20'000};
};

struct MailMessage {
  std::string to;  // one address, already checked
  std::string subject;
  std::string text;  // plain text part
  std::string html;  // HTML part
};

// The message as sent: headers and a multipart/alternative body, CRLF line ends.
std::string compose_mail(const SmtpServer& server, const MailMessage& message);

// Delivered to the server (it accepted the message), or why not. The reason may name
// the server and its answer, never the password or the message.
std::expected<void, std::string> send_mail(const SmtpServer& server, const MailMessage& message);

// The bare address of a From setting ("Orvane <a@b>" → "a@b").
std::string mail_address(const std::string& from);

}  // namespace orvane::service

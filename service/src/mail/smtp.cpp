/*
 * Composes a MIME message and delivers it through libcurl in one blocking call. send_mail has
 * compose_mail build the whole text in memory, then curl pulls it piece by piece through
 * read_upload. The envelope sender and the Message-ID domain both come from the configured From
 * value by way of mail_address. Failures come back as text, not as exceptions from curl.
 */
#include "mail/smtp.h"

#include <curl/curl.h>
#include <sodium.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "util/crypto.h"

namespace orvane::service {

namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The length macro counts a closing NUL, which the resize cuts off: 3 bytes need a buffer of 5 and
// give 4 characters.
std::string base64(std::string_view data) {
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Base64 in lines of 76, as MIME asks.
std::string base64_lines(std::string_view data) {
  const std::string flat = base64(data);
  std::string out;
  for (std::size_t i = 0; i < flat.size(); i += 76) out += flat.substr(i, 76) + "\r\n";
  return out;
}

// A header value outside ASCII goes as an encoded word.
std::string header_text(const std::string& s) {
  // The bytes must be unsigned here: as a signed char, "ó" (0xC3 0xB3) would be negative and never
  // reach 0x80.
  for (unsigned char c : s)
    if (c >= 0x80) return "=?UTF-8?B?" + base64(s) + "?=";
  return s;
}

std::string rfc5322_date() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  // The day and month names must be English in a mail header, which holds while the process keeps
  // the C locale for times.
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

// Borrows the text; the string must outlive the transfer.
struct Upload {
  const std::string* data;
  std::size_t sent = 0;
};

// Called by curl until the text is used up. With 40000 bytes and a 16384-byte buffer it gives
// 16384, 16384 and 7232; a further call returns 0, curl's sign for the end of the data.
std::size_t read_upload(char* out, std::size_t size, std::size_t n, void* user) {
  auto* up = static_cast<Upload*>(user);
  const std::size_t left = up->data->size() - up->sent;
  const std::size_t len = std::min(left, size * n);
  std::memcpy(out, up->data->data() + up->sent, len);
  up->sent += len;
  return len;
}

// Global set-up must not run in two threads at once, so call_once makes later senders wait for the
// first.
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Takes the last "<" and the last ">", so a bracket earlier in the display name does no harm.
// Without a pair in that order the whole text is taken as the address.
std::string mail_address(const std::string& from) {
  const auto open = from.rfind('<');
  const auto close = from.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return from.substr(open + 1, close - open - 1);
  return from;
}

std::string compose_mail(const SmtpServer& server, const MailMessage& m) {
  // Both bodies are base64, which has no "-", so no body line can be mistaken for a boundary.
  const std::string boundary = "orvane-" + random_hex(12);
  const std::string from = mail_address(server.from);
  // Without an "@", find gives npos, and npos + 1 wraps to 0, so the whole address serves as the
  // domain.
  const std::string domain = from.substr(from.find('@') + 1);
  std::string out;
  out += "Date: " + rfc5322_date() + "\r\n";
  out += "From: " + server.from + "\r\n";
  out += "To: <" + m.to + ">\r\n";
  out += "Subject: " + header_text(m.subject) + "\r\n";
  out += "Message-ID: <" + random_hex(16) + "@" + domain + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Auto-Submitted: auto-generated\r\n";
  out += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
  // Plain text comes before HTML because readers of multipart/alternative prefer the last part
  // they can show.
  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += base64_lines(m.text);
  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += base64_lines(m.html);
  out += "--" + boundary + "--\r\n";
  return out;
}

std::expected<void, std::string> send_mail(const SmtpServer& server, const MailMessage& message) {
  init_once();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected("curl_easy_init failed");
  CURL* c = curl.get();
  const std::string scheme = server.tls == SmtpTls::Implicit ? "smtps://" : "smtp://";
  const std::string url = scheme + server.host + ":" + std::to_string(server.port);
  const std::string sender = "<" + mail_address(server.from) + ">";
  const std::string text = compose_mail(server, message);
  // curl keeps the pointers to `upload` and the recipient list rather than copies, so these and
  // `text` have to live until curl_easy_perform returns.
  Upload upload{&text};
  std::unique_ptr<curl_slist, ListDeleter> rcpt(
      curl_slist_append(nullptr, ("<" + message.to + ">").c_str()));
  char error[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // STARTTLS is required, never tried and dropped: a server that does not offer it
  // would otherwise see the password in the clear.
  if (server.tls == SmtpTls::StartTls) curl_easy_setopt(c, CURLOPT_USE_SSL, CURLUSESSL_ALL);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
  // With no user set, curl is given no credentials and does not log in.
  if (!server.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
  }
  // Keeps curl from using signals for timeouts, which is unsafe in a program with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.timeout.count()));
  // This limit covers the whole transfer, connecting included, so the call ends after about 20
  // seconds with the default. The casts matter: curl_easy_setopt is variadic and reads a long.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(server.timeout.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return {};
  long answer = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer);
  // The buffer holds the more exact reason but can stay empty; then the general text for the code
  // is used. `answer` is 0 when the server never replied, and is left out.
  std::string why = *error ? error : curl_easy_strerror(rc);
  if (answer) why += " (server answered " + std::to_string(answer) + ")";
  return std::unexpected(server.host + ":" + std::to_string(server.port) + ": " + why);
}

}  // namespace orvane::service

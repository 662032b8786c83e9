#pragma once
// A mail server on a loopback port for the tests: speaks enough SMTP for libcurl (EHLO,
// AUTH PLAIN, MAIL, RCPT, DATA, QUIT), keeps every message it accepted, and can be told to
// refuse recipients, as a real server refuses an unknown mailbox.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

struct SunkMail {
  std::string from;               // MAIL FROM address
  std::vector<std::string> rcpt;  // RCPT TO addresses
  std::string data;               // the message as sent, dot-unstuffed
  std::string auth_user, auth_password;
  // The decoded body of the part with this content type ("text/plain", "text/html").
  std::string part(const std::string& type) const;
  std::string header(const std::string& name) const;
};

class SmtpSink {
 public:
  SmtpSink();
  ~SmtpSink();
  int port() const { return port_; }
  void set_refusing(bool refuse);  // 550 to every RCPT
  std::vector<SunkMail> mails() const;
  std::size_t attempts() const;  // MAIL commands seen, accepted or not
  // Waits up to 10 s for at least `n` accepted messages.
  bool wait_for(std::size_t n) const;

 private:
  void serve();
  void session(int fd);
  int listener_ = -1;
  int port_ = 0;
  int stop_pipe_[2] = {-1, -1};
  bool refusing_ = false;
  std::size_t attempts_ = 0;
  std::vector<SunkMail> mails_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::thread thread_;
};

// Base64 (as MIME writes it, line breaks allowed) to bytes.
std::string decode_base64(const std::string& text);

}  // namespace orvane::test

/*
 * Takes SMTP connections on a loopback port, one at a time on a single background thread, and
 * stores a mail for each DATA. serve() waits on the listener and a stop pipe together and hands
 * each connection to session(), which fills one SunkMail as the commands arrive. The mutex guards
 * the stored mails, the attempt count and the refusing flag, because the test's own thread uses
 * them while a session runs. The port is known before the constructor returns.
 */
#include "smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace orvane::test {

namespace {

// MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end the
// whole test program. A partial send counts as failure.
bool send_line(int fd, const std::string& line) {
  const std::string out = line + "\r\n";
  return ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

// Reads one CRLF line (without it); false at the end of the connection.
bool read_line(int fd, std::string& buffer, std::string& line) {
  // One recv may bring several lines or half of one, so the rest stays in buffer for the next
  // call: "NOOP\r\nQUIT\r\n" yields NOOP now and leaves "QUIT\r\n".
  while (true) {
    const auto end = buffer.find("\r\n");
    if (end != std::string::npos) {
      line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      return true;
    }
    pollfd p{fd, POLLIN, 0};
    // False also stands for 10 s of silence or an error, so an idle client cannot hold the only
    // thread for good.
    if (::poll(&p, 1, 10'000) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, n);
  }
}

std::string upper(std::string s) {
  // The unsigned char parameter matters: toupper is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string between_angles(const std::string& s) {
  const auto open = s.find('<');
  const auto close = s.find('>', open);
  return open == std::string::npos || close == std::string::npos
             ? s
             : s.substr(open + 1, close - open - 1);
}

}  // namespace

std::string decode_base64(const std::string& text) {
  // Decoded bytes never outnumber the Base64 characters, so this size is enough until len trims
  // it. Invalid input gives "", just as empty input does.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \r\n", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return "";
  out.resize(len);
  return out;
}

std::string SunkMail::header(const std::string& name) const {
  // The added CRLF lets the first header match at a line start like the others, and the cut at the
  // blank line keeps body text from matching.
  const std::string head = "\r\n" + data.substr(0, data.find("\r\n\r\n"));
  const auto at = upper(head).find("\r\n" + upper(name) + ":");
  if (at == std::string::npos) return "";
  // Skips the CRLF, the name and the colon: 5 characters for "To". The last header has no CRLF
  // after it, so end is npos and substr takes the rest.
  const auto start = at + name.size() + 3;
  const auto end = head.find("\r\n", start);
  const std::string value = head.substr(start, end - start);
  const auto first = value.find_first_not_of(' ');
  return first == std::string::npos ? "" : value.substr(first);
}

std::string SunkMail::part(const std::string& type) const {
  const auto at = data.find("Content-Type: " + type);
  if (at == std::string::npos) return "";
  const auto body = data.find("\r\n\r\n", at);
  // A boundary line starts with "--", which Base64 text cannot contain, so the first such line
  // ends the body.
  const auto end = data.find("\r\n--", body);
  if (body == std::string::npos || end == std::string::npos) return "";
  return decode_base64(data.substr(body + 4, end - body - 4));
}

SmtpSink::SmtpSink() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is still 0, so the system picks a free port and getsockname reads it back into addr.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe(stop_pipe_) != 0)
    throw std::runtime_error("smtp sink: cannot listen");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// The byte in the pipe wakes serve() from its endless poll. A session under way is finished first,
// so the join may wait for its client. The descriptors close after the join because the thread
// uses them until then.
SmtpSink::~SmtpSink() {
  (void)::write(stop_pipe_[1], "x", 1);
  thread_.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

// Takes effect at the next RCPT, even on a connection already open, since session() reads the flag
// anew for each one.
void SmtpSink::set_refusing(bool refuse) {
  std::lock_guard lock(mutex_);
  refusing_ = refuse;
}

std::vector<SunkMail> SmtpSink::mails() const {
  std::lock_guard lock(mutex_);
  return mails_;
}

std::size_t SmtpSink::attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

// Counts all mails since construction, not new ones, and returns at once if enough are already
// there; false means the time ran out.
bool SmtpSink::wait_for(std::size_t n) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return mails_.size() >= n; });
}

void SmtpSink::serve() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before the listener, so a connection waiting at shutdown is not accepted.
    if (fds[1].revents) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    session(fd);
    ::close(fd);
  }
}

void SmtpSink::session(int fd) {
  std::string buffer, line;
  SunkMail mail;
  if (!send_line(fd, "220 sink.test ESMTP")) return;
  while (read_line(fd, buffer, line)) {
    const std::string verb = upper(line.substr(0, line.find(' ')));
    if (verb == "EHLO") {
      // A hyphen after the code announces another line of the same reply; the space in the last
      // one ends it.
      send_line(fd, "250-sink.test");
      send_line(fd, "250-AUTH PLAIN");
      send_line(fd, "250 8BITMIME");
    } else if (verb == "HELO" || verb == "NOOP" || verb == "RSET") {
      send_line(fd, "250 ok");
    } else if (verb == "AUTH") {
      // "AUTH PLAIN " is 11 characters. Without an initial response the 334 asks for it, and the
      // next line is the Base64 text.
      std::string initial = line.size() > 11 ? line.substr(11) : "";  // "AUTH PLAIN <b64>"
      if (initial.empty()) {
        send_line(fd, "334 ");
        if (!read_line(fd, buffer, initial)) return;
      }
      const std::string plain = decode_base64(initial);  // authzid \0 user \0 password
      // For "\0ana\0pw" first is 0 and second is 4, giving user "ana" and password "pw". Any pair
      // is accepted and recorded for the test to check.
      const auto first = plain.find('\0');
      const auto second = plain.find('\0', first + 1);
      if (first == std::string::npos || second == std::string::npos) {
        send_line(fd, "501 bad AUTH PLAIN");
        continue;
      }
      mail.auth_user = plain.substr(first + 1, second - first - 1);
      mail.auth_password = plain.substr(second + 1);
      send_line(fd, "235 authenticated");
    } else if (verb == "MAIL") {
      std::lock_guard lock(mutex_);
      // Counted before any recipient is judged, so a delivery refused at RCPT still shows as an
      // attempt.
      ++attempts_;
      mail.from = between_angles(line);
      send_line(fd, "250 ok");
    } else if (verb == "RCPT") {
      bool refuse;
      {
        std::lock_guard lock(mutex_);
        refuse = refusing_;
      }
      if (refuse) {
        send_line(fd, "550 5.1.1 mailbox unavailable");
        continue;
      }
      mail.rcpt.push_back(between_angles(line));
      send_line(fd, "250 ok");
    } else if (verb == "DATA") {
      send_line(fd, "354 go ahead");
      std::string data;
      while (read_line(fd, buffer, line) && line != ".")
        data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
      mail.data = data;
      {
        std::lock_guard lock(mutex_);
        // Stored before the 250 goes out, so a client that has seen success can rely on the mail
        // being in mails().
        mails_.push_back(mail);
      }
      arrived_.notify_all();
      send_line(fd, "250 queued");
      // Another message may follow on this connection; it starts empty but keeps the credentials,
      // as a client authenticates once per connection.
      mail = SunkMail{.from = "",
                      .rcpt = {},
                      .data = "",
                      .auth_user = mail.auth_user,
                      .auth_password = mail.auth_password};
    } else if (verb == "QUIT") {
      send_line(fd, "221 bye");
      return;
    } else {
      send_line(fd, "502 not implemented");
    }
  }
}

}  // namespace orvane::test

/*
 * Drives one HTTP/1 connection through a chain of asynchronous steps: read and check the head,
 * read the body, run the handler on a worker, write the answer, then wait for the next request or
 * drain and close. Socket steps run on the stream's executor, handlers and streamed parts on
 * workers. Posting from one to the other hands over request_, response_ and part_, so they need no
 * lock as long as only one step is pending. Each callback holds a shared_ptr to the connection,
 * which must therefore be owned by one before start is called.
 */
#include "http/server/connection.h"

#include <cstdio>
#include <exception>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "http/server/request_head.h"

namespace orvane::service::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// Errors of the peer or of our deadlines end the connection without an answer; errors of
// the parser get one.
bool is_parse_error(const beast::error_code& ec) {
  // The category is taken from one of Beast's own HTTP errors, which tells parser errors from
  // those of the socket or a timeout. The three excluded codes share it but mean that input ended
  // or is still incomplete.
  return ec.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category() &&
         ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message &&
         ec != bhttp::error::need_more;
}

bool header_safe(const std::string& s) {
  // The explicit length 3 keeps the NUL in the search set, where a plain literal would stop before
  // it. A CR or LF let through would start a new header line.
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// Framing is the transport's: a handler cannot set it.
bool framing_field(const std::string& name) {
  return iequals(name, "Content-Length") || iequals(name, "Transfer-Encoding") ||
         iequals(name, "Connection");
}

}  // namespace

Connection::Connection(net::ip::tcp::socket socket, Server::State& state,
                       std::unique_ptr<ConnectionLimits::Ticket> ticket, std::string remote_addr,
                       int remote_port)
    : stream_(std::move(socket)),
      state_(state),
      ticket_(std::move(ticket)),
      remote_addr_(std::move(remote_addr)),
      remote_port_(remote_port) {}

void Connection::start(bool refuse) {
  net::dispatch(stream_.get_executor(), [self = shared_from_this(), refuse] {
    if (refuse) return self->answer({503, messages::kTooManyConnections});
    self->read_head(Clock::now() + self->state_.options.header_timeout);
  });
}

void Connection::wait_for_request() {
  // Bytes left in the buffer begin a pipelined request. Waiting on the socket first could stall,
  // as the client may have nothing more to send.
  if (buffer_.size() > 0) return read_head(Clock::now() + state_.options.header_timeout);
  // Idle between requests: only a read is pending, no worker is held.
  stream_.expires_after(state_.options.idle_timeout);
  stream_.async_read_some(buffer_.prepare(4096),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->on_first_bytes(ec, n);
                          });
}

void Connection::on_first_bytes(beast::error_code ec, std::size_t n) {
  if (ec) return close();
  // Bytes read into the prepared area join the buffer only on commit; the header read then starts
  // with them.
  buffer_.commit(n);
  read_head(Clock::now() + state_.options.header_timeout);
}

void Connection::read_head(Clock::time_point deadline) {
  // A parser serves a single message, so each request gets a new one.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(state_.options.header_limit));
  // A provisional cap, since the route is unknown until the head is parsed; on_head then sets the
  // limit that applies.
  parser_->body_limit(state_.largest_body);
  // One deadline for the whole head, however many reads it takes: a client trickling
  // a byte at a time gets no more time than one sending it at once.
  stream_.expires_at(deadline);
  bhttp::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
}

void Connection::on_head(beast::error_code ec) {
  if (ec) return is_parse_error(ec) ? answer(refusal_for(ec)) : close();
  const auto& head = parser_->get();
  // Set before the first check that can refuse, because answers are written with this version. It
  // later decides whether a stream is sent in chunks.
  version_ = head.version() == 10 ? 10 : 11;
  const std::string_view target(head.target().data(), head.target().size());
  if (auto r = check_target(target)) return answer(*r);
  if (auto r = check_framing(head.base(), head.version())) return answer(*r);

  request_ = std::make_unique<Request>();
  Request& req = *request_;
  req.method = std::string(head.method_string());
  req.target = std::string(target);
  // "/a?b=1" gives path "/a" and query "b=1", which stays undecoded here. Without a "?", mark is
  // npos and substr takes the whole target.
  const std::size_t mark = target.find('?');
  req.path = decode_path(target.substr(0, mark));
  if (mark != std::string_view::npos) req.query = std::string(target.substr(mark + 1));
  req.version = static_cast<int>(version_);
  // Names and values are copied into strings because dispatch destroys the parser before the
  // handler runs.
  for (const auto& f : head) req.headers.add(std::string(f.name_string()), std::string(f.value()));
  req.remote_addr = remote_addr_;
  req.remote_port = remote_port_;
  keep_alive_ = parser_->keep_alive();
  head_only_ = req.method == "HEAD";

  if (state_.host_check && !state_.host_check->allows(req.get_header_value("Host")))
    return answer({403, messages::kHostRefused});

  lookup_ = state_.router.find(req);
  // A route limit of 0 means the route sets none. With a general limit of 1000, a Content-Length
  // of 1001 then gets 413 before the body is read. A chunked body announces no length, so the
  // parser enforces the limit while reading.
  const std::size_t own = lookup_.route ? lookup_.route->options.body_limit : 0;
  const std::size_t limit = own ? own : state_.options.body_limit;
  const auto length = parser_->content_length();
  if (length && *length > limit) return answer({413, messages::kTooLarge});
  if (!parser_->chunked() && (!length || *length == 0)) return dispatch();
  parser_->body_limit(limit);

  // Such a client may hold back its body until told to go on. Asking only after the checks above
  // spares it sending a body that would be refused. continue_ is a member because it must outlive
  // the asynchronous write.
  if (version_ == 11 && iequals(req.get_header_value("Expect"), "100-continue")) {
    continue_ = {bhttp::status::continue_, 11};
    stream_.expires_after(state_.options.write_timeout);
    return bhttp::async_write(stream_, continue_,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                if (ec) return self->close();
                                self->read_body();
                              });
  }
  read_body();
}

void Connection::read_body() {
  // Set once for the whole body, not renewed for each read.
  stream_.expires_after(state_.options.body_timeout);
  bhttp::async_read(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
}

void Connection::on_body(beast::error_code ec) {
  if (ec) return is_parse_error(ec) ? answer(refusal_for(ec)) : close();
  // This leaves the parser spent, and dispatch destroys it.
  request_->body = parser_->release().body();
  dispatch();
}

void Connection::dispatch() {
  parser_.reset();
  // The handler runs without a socket deadline; write_response sets the next one. The pool is
  // chosen by method alone, not by route.
  stream_.expires_never();
  const bool reads = is_read_method(request_->method);
  net::post((reads ? state_.workers : state_.write_workers)->executor(),
            [self = shared_from_this()] { self->run_handler(); });
}

// When pre_routing returns true the router is skipped, and response_ is sent as pre_routing left
// it. A thrown exception becomes a 500 built on a fresh Response, so nothing half filled by the
// handler goes out, and its text goes to standard error, not to the client. The socket is touched
// only after posting back to the stream's executor.
void Connection::run_handler() {
  try {
    if (!(state_.pre_routing && state_.pre_routing(*request_, response_)))
      state_.router.dispatch(lookup_, *request_, response_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-service: internal error: %s\n", e.what());
    response_ = Response{};
    set_json_error(response_, 500, messages::kInternal);
  } catch (...) {
    response_ = Response{};
    set_json_error(response_, 500, messages::kInternal);
  }
  net::post(stream_.get_executor(), [self = shared_from_this()] { self->write_response(); });
}

// Call this on the stream's executor, as it writes directly without posting.
void Connection::answer(Refusal refusal) {
  // A refused request's body (if any) was not read, so the connection cannot go on.
  keep_alive_ = false;
  response_ = Response{};
  set_json_error(response_, refusal.status, refusal.message);
  write_response();
}

void Connection::write_response() {
  // A status of 0 or less counts as 200, while 1000 becomes 500 because a status line holds three
  // digits.
  const int status = response_.status <= 0 ? 200 : response_.status;
  out_ = {};
  out_.version(version_);
  out_.result(status < 100 || status > 999 ? 500u : static_cast<unsigned>(status));
  for (const auto& [name, value] : response_.headers.fields())
    if (!framing_field(name) && header_safe(name) && header_safe(value)) out_.insert(name, value);
  if (!response_.content_type.empty() && header_safe(response_.content_type))
    out_.set(bhttp::field::content_type, response_.content_type);
  const bool bodiless = status < 200 || status == 204 || status == 304;
  // With HEAD, 204 or 304 the stream function is never called.
  if (response_.stream && !bodiless && !head_only_) return write_stream_head();
  if (bodiless) {
    // No body and no length.
  } else if (head_only_) {
    // HEAD reports the size of the body that is left out.
    out_.content_length(response_.body.size());
  } else {
    out_.body() = std::move(response_.body);
    out_.prepare_payload();
  }
  out_.keep_alive(keep_alive_);
  stream_.expires_after(state_.options.write_timeout);
  bhttp::async_write(stream_, out_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->on_write(ec);
  });
}

void Connection::write_stream_head() {
  stream_head_ = {};
  stream_head_.version(version_);
  stream_head_.result(out_.result());
  // out_ already holds the filtered fields. Copying them to a message with an empty body lets the
  // serializer send the head alone, and insert keeps repeated names such as Set-Cookie.
  for (const auto& field : out_.base()) stream_head_.insert(field.name_string(), field.value());
  // HTTP/1.0 has no chunks: the end of the body is the end of the connection.
  if (version_ == 11)
    stream_head_.chunked(true);
  else
    keep_alive_ = false;
  stream_head_.keep_alive(keep_alive_);
  // The serializer refers to stream_head_, so both are members and last until the write ends.
  stream_serializer_.emplace(stream_head_);
  stream_.expires_after(state_.options.write_timeout);
  bhttp::async_write_header(
      stream_, *stream_serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->close();
        net::post(self->state_.workers->executor(), [self] { self->produce_part(); });
      });
}

// Parts alternate strictly: the next is made only after the previous one is written, so part_ is
// never filled while being sent and a slow client costs one part of memory. If the stream function
// throws, step keeps its starting value Failed.
void Connection::produce_part() {
  part_.clear();
  StreamStep step = StreamStep::Failed;
  try {
    step = response_.stream(part_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-service: streamed answer failed: %s\n", e.what());
  } catch (...) {
  }
  net::post(stream_.get_executor(), [self = shared_from_this(), step] { self->write_part(step); });
}

void Connection::write_part(StreamStep step) {
  // The head has already gone out, so no error answer can follow. Closing without the last chunk
  // shows an HTTP/1.1 client that the body is incomplete.
  if (step == StreamStep::Failed) {
    keep_alive_ = false;
    return close();
  }
  auto after = [self = shared_from_this(), step](beast::error_code ec, std::size_t) {
    if (ec) return self->close();
    if (step == StreamStep::More)
      return net::post(self->state_.workers->executor(), [self] { self->produce_part(); });
    // For HTTP/1.0 the body ends with the connection: keep_alive_ is false by now, so on_write
    // shuts down sending.
    if (self->version_ != 11) return self->on_write(ec);
    self->stream_.expires_after(self->state_.options.write_timeout);
    net::async_write(self->stream_, bhttp::make_chunk_last(),
                     [self](beast::error_code ec2, std::size_t) { self->on_write(ec2); });
  };
  stream_.expires_after(state_.options.write_timeout);
  // A chunk of length zero would end the body, so an empty part goes straight to the next step.
  if (part_.empty()) return after({}, 0);
  if (version_ == 11)
    net::async_write(stream_, bhttp::make_chunk(net::buffer(part_)), std::move(after));
  else
    net::async_write(stream_, net::buffer(part_), std::move(after));
}

void Connection::on_write(beast::error_code ec) {
  if (ec) return close();
  if (!keep_alive_) {
    // Lingering close: stop sending, then read what the client still sends for a short
    // while, so our answer is not lost to a reset caused by unread data. A client that
    // writes a whole refused body (413) before reading needs all of it read: the time
    // bounds the cost, the byte count only stops a client streaming without end.
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ec);
    // What the answer held (a streamed answer's database lease) goes back now, not
    // after the drain.
    response_ = Response{};
    // Set once, so the three seconds cover the whole drain rather than each read.
    stream_.expires_after(std::chrono::seconds(3));
    return drain_and_close(0);
  }
  // Clears what belonged to this request before the next is read. buffer_ is kept on purpose,
  // since it may already hold the start of that request.
  request_.reset();
  response_ = Response{};
  lookup_ = {};
  out_ = {};
  stream_serializer_.reset();
  part_ = {};
  head_only_ = false;
  wait_for_request();
}

// The bytes read are thrown away. With a body_limit of 1 MiB, reading stops once more than 4 MiB
// has been drained; end of input or the deadline stops it earlier through ec.
void Connection::drain_and_close(std::size_t drained) {
  if (drained > 4 * state_.options.body_limit) return close();
  stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this(), drained](
                                                     beast::error_code ec, std::size_t n) {
    if (ec) return self->close();
    self->drain_and_close(drained + n);
  });
}

// Shutdown takes ec so that a peer already gone does not cause a throw. The connection's ticket is
// not released here but when the object is destroyed, after the last callback lets go of it.
void Connection::close() {
  beast::error_code ec;
  stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
  stream_.close();
}

}  // namespace orvane::service::http

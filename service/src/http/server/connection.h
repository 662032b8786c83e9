#pragma once
// One accepted socket: reads requests one after another (pipelined ones in order),
// hands each to a worker, writes the answer, and closes on any deadline.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>

#include "http/server/refusal.h"
#include "http/server/server_state.h"

namespace orvane::service::http {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(net::ip::tcp::socket socket, Server::State& state,
             std::unique_ptr<ConnectionLimits::Ticket> ticket, std::string remote_addr,
             int remote_port);
  // `refuse`: the address has too many connections; answer 503 and close.
  void start(bool refuse);

 private:
  using Clock = std::chrono::steady_clock;
  void wait_for_request();
  void on_first_bytes(boost::beast::error_code ec, std::size_t n);
  void read_head(Clock::time_point deadline);
  void on_head(boost::beast::error_code ec);
  void read_body();
  void on_body(boost::beast::error_code ec);
  void dispatch();
  void run_handler();  // on a worker
  void answer(Refusal refusal);
  void write_response();
  void on_write(boost::beast::error_code ec);
  // Streamed bodies: the head, then parts made on a worker and written in turn.
  void write_stream_head();
  void produce_part();  // on a worker
  void write_part(StreamStep step);
  void close();
  void drain_and_close(std::size_t drained);

  boost::beast::tcp_stream stream_;
  Server::State& state_;
  std::unique_ptr<ConnectionLimits::Ticket> ticket_;
  std::string remote_addr_;
  int remote_port_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::unique_ptr<Request> request_;
  Router::Lookup lookup_;
  Response response_;
  bool keep_alive_ = false;
  bool head_only_ = false;
  unsigned version_ = 11;
  boost::beast::http::response<boost::beast::http::string_body> out_;
  boost::beast::http::response<boost::beast::http::empty_body> continue_;
  boost::beast::http::response<boost::beast::http::empty_body> stream_head_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>>
      stream_serializer_;
  std::string part_;
  std::array<char, 16384> scratch_{};
};

}  // namespace orvane::service::http

#pragma once
// A fixed set of named threads that run the handlers posted to it, in the order they came.
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace orvane::service::http {

class WorkerPool {
 public:
  // `name` shows in profiles and `top -H`; `nice` is added to each thread's niceness
  // (lowering it needs a privilege, so only raising it is asked for).
  WorkerPool(int threads, const std::string& name, int nice = 0);
  // Lets the handlers that are running finish and joins the threads; the handlers still
  // queued are dropped with the pool.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  boost::asio::io_context::executor_type executor() { return ioc_.get_executor(); }

 private:
  boost::asio::io_context ioc_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
      ioc_.get_executor()};
  std::vector<std::thread> threads_;
};

}  // namespace orvane::service::http

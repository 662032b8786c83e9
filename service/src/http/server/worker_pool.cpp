#include "http/server/worker_pool.h"

#include <pthread.h>

namespace orvane::service::http {

WorkerPool::WorkerPool(int threads, const std::string& name) {
  const std::string label = name.substr(0, 15);  // the kernel keeps 15 characters
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this, label] {
      pthread_setname_np(pthread_self(), label.c_str());
      ioc_.run();
    });
}

WorkerPool::~WorkerPool() {
  ioc_.stop();
  for (auto& t : threads_) t.join();
}

}  // namespace orvane::service::http

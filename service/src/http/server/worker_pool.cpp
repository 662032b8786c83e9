#include "http/server/worker_pool.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::service::http {

WorkerPool::WorkerPool(int threads, const std::string& name, int nice) {
  const std::string label = name.substr(0, 15);  // the kernel keeps 15 characters
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this, label, nice] {
      pthread_setname_np(pthread_self(), label.c_str());
      // On Linux niceness is each thread's own; a failure leaves the thread as it was.
      if (nice > 0) {
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, tid);
        if (errno == 0) setpriority(PRIO_PROCESS, tid, current + nice);
      }
      ioc_.run();
    });
}

WorkerPool::~WorkerPool() {
  ioc_.stop();
  for (auto& t : threads_) t.join();
}

}  // namespace orvane::service::http

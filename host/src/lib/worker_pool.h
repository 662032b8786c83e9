#pragma once
// A fixed set of threads that run blocking command bodies off the main thread, in the order
// they were posted.

#include <cstddef>
#include <functional>
#include <memory>

namespace orvane::host {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  // Drops the tasks still queued (their replies then reject) and lets the running ones finish
  // on their own: one may be inside an exchange of up to two minutes, and quitting must not
  // wait for it.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Never blocks. With one thread, tasks run one after another in posting order.
  void post(std::function<void()> task);

  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
};

}  // namespace orvane::host

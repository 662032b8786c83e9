/*
 * Gives each caller a numbered ticket and serves the numbers in order.
 */
#include "api/fifo_lock.h"

namespace orvane::host {

void FifoLock::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_.wait(guard, [&] { return serving_ == ticket; });
}

void FifoLock::unlock() {
  {
    std::lock_guard guard(mutex_);
    ++serving_;
  }
  // All waiters must wake, since only the next ticket's holder can proceed.
  turn_.notify_all();
}

std::uint64_t FifoLock::queued() {
  std::lock_guard guard(mutex_);
  return next_ticket_ - serving_;
}

}  // namespace orvane::host

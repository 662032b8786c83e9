#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvane::host {

// A mutex that hands over in arrival order (a ticket lock), so proxied exchanges
// run one at a time in the order the page issued them.
class FifoLock {
 public:
  void lock();
  void unlock();
  // Callers holding or waiting for the lock.
  std::uint64_t queued();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace orvane::host

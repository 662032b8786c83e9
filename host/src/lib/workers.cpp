#include "lib/workers.h"

#include <system_error>
#include <thread>

namespace orvane::host {

void run_detached(std::function<void()> task) {
  try {
    std::thread([task = std::move(task)] { task(); }).detach();
  } catch (const std::system_error&) {
    // Out of threads: the task is dropped here and its Reply rejects the invoke.
  }
}

}  // namespace orvane::host

/*
 * Keeps a total and a count per address under one mutex; admit raises both together, and a
 * destroyed Ticket lowers both through release.
 */
#include "http/server/connection_limits.h"

namespace orvane::service::http {

ConnectionLimits::Verdict ConnectionLimits::admit(const std::string& address,
                                                  std::unique_ptr<Ticket>& ticket) {
  std::lock_guard lock(mutex_);
  if (total_ >= max_total_) return Verdict::TotalFull;
  // Creates a zero entry for a new address, but only after the total check.
  std::size_t& mine = per_address_[address];
  // With a limit of 2, the third connection is AddressFull yet still counted.
  const bool address_full = mine >= max_per_address_;
  ++total_;
  ++mine;
  ticket = std::make_unique<Ticket>(shared_from_this(), address);
  return address_full ? Verdict::AddressFull : Verdict::Admitted;
}

void ConnectionLimits::release(const std::string& address) {
  std::lock_guard lock(mutex_);
  --total_;
  auto it = per_address_.find(address);
  // Erasing at zero keeps the map to addresses with open connections.
  if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
}

std::size_t ConnectionLimits::total() const {
  std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace orvane::service::http

#pragma once
// Counts open connections in total and per client address, so that one address cannot
// take every socket the process may hold.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::service::http {

class ConnectionLimits : public std::enable_shared_from_this<ConnectionLimits> {
 public:
  ConnectionLimits(std::size_t max_total, std::size_t max_per_address)
      : max_total_(max_total), max_per_address_(max_per_address) {}

  enum class Verdict { Admitted, TotalFull, AddressFull };

  // Releases its place when destroyed.
  class Ticket {
   public:
    Ticket(std::shared_ptr<ConnectionLimits> owner, std::string address)
        : owner_(std::move(owner)), address_(std::move(address)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { owner_->release(address_); }

   private:
    std::shared_ptr<ConnectionLimits> owner_;
    std::string address_;
  };

  // On Admitted `ticket` holds the place; AddressFull still takes a place in the total
  // (the refusal is written on that socket) so refusals cannot exhaust descriptors.
  Verdict admit(const std::string& address, std::unique_ptr<Ticket>& ticket);
  std::size_t total() const;

 private:
  void release(const std::string& address);
  const std::size_t max_total_, max_per_address_;
  mutable std::mutex mutex_;
  std::size_t total_ = 0;
  std::unordered_map<std::string, std::size_t> per_address_;
};

}  // namespace orvane::service::http

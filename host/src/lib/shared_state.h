#pragma once
// Objects the application shares with its commands, one per type.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace orvane::host {

class SharedState {
 public:
  // Returns false (and keeps the first) when an object of this type is already registered.
  template <typename T>
  bool manage(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
  }

  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace orvane::host

#pragma once
// The transport's fallible calls return Expected<T, E>: std::expected where the standard
// library has it. The fuzzing compiler (clang 14 over libstdc++ 12) lacks <expected>, so
// there a minimal stand-in with the members this component uses takes its place.
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>

namespace orvane::service::http {
template <class T, class E>
using Expected = std::expected<T, E>;
template <class E>
auto unexpected(E e) {
  return std::unexpected<E>(std::move(e));
}
}  // namespace orvane::service::http

#else
#include <utility>
#include <variant>

namespace orvane::service::http {
template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected<E> unexpected(E e) {
  return {std::move(e)};
}
template <class T, class E>
class Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  Expected(Unexpected<G> u) : v_(std::in_place_index<1>, std::move(u.error)) {}
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const E& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};
}  // namespace orvane::service::http
#endif

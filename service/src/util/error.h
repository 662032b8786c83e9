#pragma once
// Errors that end a request: an HTTP status with the message the page shows.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::service {

struct HttpError {
  int status = 500;
  std::string message;
  nlohmann::json details = nullptr;
};

template <class T>
using Result = std::expected<T, HttpError>;

inline std::unexpected<HttpError> fail(int status, std::string message,
                                       nlohmann::json details = nullptr) {
  return std::unexpected(HttpError{status, std::move(message), std::move(details)});
}

// Fills "{0}", "{1}", ... in a catalogue message.
std::string format_message(std::string pattern, std::initializer_list<std::string> args);

}  // namespace orvane::service

// Propagates a failed Result from the enclosing function.
#define TRY(expr)                                              \
  ({                                                           \
    auto _try_result = (expr);                                 \
    if (!_try_result) return std::unexpected(_try_result.error()); \
    std::move(*_try_result);                                   \
  })

// TRY for calls whose success carries no value.
#define TRY_OK(expr)                                                  \
  do {                                                                \
    auto _try_result = (expr);                                        \
    if (!_try_result) return std::unexpected(_try_result.error());    \
  } while (0)

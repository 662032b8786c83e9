#pragma once
// The session item in the system keyring: one item per service origin, with the attributes
// service = identifier + ".session" and account = the serialized origin. The keyring itself is
// a platform facility; the window shell supplies it (the Secret Service on Linux).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::host {

inline constexpr std::string_view kCannotReadKeyring =
    "Could not read the Orvane session from the system keyring.";
inline constexpr std::string_view kCannotSaveKeyring =
    "Could not save the Orvane session in the system keyring.";

class Keyring {
 public:
  virtual ~Keyring() = default;
  // The item's data, or nothing when there is no item yet (the first start). Fails with
  // kCannotReadKeyring.
  virtual std::expected<std::optional<std::string>, std::string> load_credentials(
      std::string_view service, std::string_view account) = 0;
  // Creates the item or replaces its data. Fails with kCannotSaveKeyring.
  virtual std::expected<void, std::string> save_credentials(std::string_view service,
                                                            std::string_view account,
                                                            std::string_view data) = 0;
};

}  // namespace orvane::host

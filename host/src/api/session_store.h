#pragma once
// The session item in the system keyring (Secret Service): one item per service origin,
// with the attributes service = identifier + ".session" and account = the serialized origin.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::host {

inline constexpr std::string_view kCannotReadKeyring = "Could not read the Orvane session from the system keyring.";
inline constexpr std::string_view kCannotSaveKeyring = "Could not save the Orvane session in the system keyring.";

// The item's data, or nothing when there is no item yet (the first start).
std::expected<std::optional<std::string>, std::string> load_credentials(std::string_view service,
                                                                        std::string_view account);
// Creates the item or replaces its data.
std::expected<void, std::string> save_credentials(std::string_view service, std::string_view account,
                                                  std::string_view data);

}  // namespace orvane::host

#pragma once
// Support for tests that need the Secret Service: unique item names, and reading and writing
// items with secret-tool, independently of the code under test.

#include <optional>
#include <string>

namespace orvane::host::testing {

// Fails the current test loudly when no Secret Service answers on the session bus.
void require_secret_service();

// An application identifier no other test run uses, so items never collide.
std::string unique_identifier();

// `secret-tool lookup service S account A`: the item's data, or nothing when there is none.
std::optional<std::string> lookup_item(const std::string& service, const std::string& account);
// `secret-tool store`: writes an item as another program would.
void store_item(const std::string& service, const std::string& account, const std::string& data);
void clear_item(const std::string& service, const std::string& account);

}  // namespace orvane::host::testing

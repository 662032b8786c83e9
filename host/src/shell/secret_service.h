#pragma once
// The session store's keyring on Linux: the Secret Service (libsecret).

#include "api/session_store.h"

namespace orvane::host::shell {

class SecretServiceKeyring final : public Keyring {
 public:
  std::expected<std::optional<std::string>, std::string> load_credentials(
      std::string_view service, std::string_view account) override;
  std::expected<void, std::string> save_credentials(std::string_view service,
                                                    std::string_view account,
                                                    std::string_view data) override;
};

}  // namespace orvane::host::shell

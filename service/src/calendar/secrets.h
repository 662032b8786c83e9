#pragma once
// The secrets of a calendar connection: tokens sealed at rest under the service's key
// (bound to the account, so a row moved to another account does not open), the OAuth
// state and the PKCE pair.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::service {

class TokenBox {
 public:
  explicit TokenBox(std::string key) : key_(std::move(key)) {}  // 32 bytes
  std::string seal(std::string_view plain, std::string_view account_id) const;
  std::optional<std::string> open(std::string_view sealed, std::string_view account_id) const;

 private:
  std::string key_;
};

// 32 random bytes as unpadded base64url: 43 characters of letters, digits, "-" and "_".
std::string random_url_token();
// The S256 code challenge of a PKCE verifier.
std::string pkce_challenge(std::string_view verifier);

}  // namespace orvane::service

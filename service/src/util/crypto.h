#pragma once
// Random identifiers, sign-in codes and hashes of secrets (codes and session tokens are
// stored only as hashes).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::service {

void init_crypto();
std::string random_hex(std::size_t bytes);
std::string new_id();  // record identifiers
// 26 characters of Crockford base 32: milliseconds, then 80 random bits; sorts by time.
std::string new_ulid();
std::string new_session_token();  // 256 bits, hex
std::string new_six_digit_code();
std::string sha256_hex(std::string_view data);
// HMAC-SHA-256 of `data` under a 32-byte key, hex.
std::string hmac_sha256_hex(std::string_view key, std::string_view data);
// A secret of `bytes` random bytes kept in `file` (mode 0600), made on first use.
std::expected<std::string, std::string> load_or_create_secret(const std::filesystem::path& file,
                                                              std::size_t bytes);
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace orvane::service

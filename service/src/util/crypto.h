#pragma once
// Random identifiers, sign-in codes and hashes of secrets (codes and session tokens are
// stored only as hashes).
#include <string>
#include <string_view>

namespace orvane::service {

void init_crypto();
std::string random_hex(std::size_t bytes);
std::string new_id();                   // record identifiers
// 26 characters of Crockford base 32: milliseconds, then 80 random bits; sorts by time.
std::string new_ulid();
std::string new_session_token();        // 256 bits, hex
std::string new_six_digit_code();
std::string sha256_hex(std::string_view data);
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace orvane::service

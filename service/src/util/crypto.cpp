#include "util/crypto.h"

#include <sodium.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orvane::service {

void init_crypto() {
  if (sodium_init() < 0) {
    std::fputs("orvane-service: libsodium failed to initialise\n", stderr);
    std::exit(1);
  }
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                 raw.size());
  hex.pop_back();
  return hex;
}

std::string new_id() { return random_hex(12); }

std::string new_ulid() {
  static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  using namespace std::chrono;
  auto ms = static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  unsigned char random[10];
  randombytes_buf(random, sizeof random);
  std::string out(26, '0');
  for (int i = 9; i >= 0; --i) {
    out[i] = alphabet[ms & 31];
    ms >>= 5;
  }
  // 80 random bits as 16 characters of 5 bits.
  unsigned __int128 bits = 0;
  for (unsigned char b : random) bits = (bits << 8) | b;
  for (int i = 25; i >= 10; --i) {
    out[i] = alphabet[static_cast<unsigned>(bits & 31)];
    bits >>= 5;
  }
  return out;
}

std::string new_session_token() { return random_hex(32); }

std::string new_six_digit_code() {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06u", randombytes_uniform(1000000));
  return buf;
}

std::string sha256_hex(std::string_view data) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string hex(sizeof out * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), out, sizeof out);
  hex.pop_back();
  return hex;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace orvane::service

/*
 * Wraps libsodium for random identifiers, codes, digests and a secret kept on disk. init_crypto()
 * has to run before the rest, as libsodium requires. Session tokens and record ids come from
 * random_hex(), and the digest functions also return lowercase hex, so their results can be stored
 * and compared as text.
 */
#include "util/crypto.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orvane::service {

void init_crypto() {
  // A negative result means failure; 1 only means already initialised, so a repeated call does no
  // harm.
  if (sodium_init() < 0) {
    std::fputs("orvane-service: libsodium failed to initialise\n", stderr);
    std::exit(1);
  }
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex() also writes a terminating NUL, hence one extra byte, dropped below: 12 bytes
  // need 25 and leave 24 characters.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                 raw.size());
  hex.pop_back();
  return hex;
}

std::string new_id() {
  return random_hex(12);
}

std::string new_ulid() {
  static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  using namespace std::chrono;
  auto ms = static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  unsigned char random[10];
  randombytes_buf(random, sizeof random);
  std::string out(26, '0');
  // Takes five bits at a time from the low end, filling right to left, so the high bits come
  // first. The alphabet is in ASCII order, so comparing the text compares the times.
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

std::string new_session_token() {
  return random_hex(32);
}

std::string new_six_digit_code() {
  char buf[8];
  // randombytes_uniform() gives 0 to 999999 without modulo bias; zero padding turns 42 into
  // 000042.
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

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  // The multi-part calls take the key's length; the one-shot call expects a fixed 32-byte key.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()),
                                data.size());
  crypto_auth_hmacsha256_final(&state, out);
  std::string hex(sizeof out * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), out, sizeof out);
  hex.pop_back();
  return hex;
}

std::expected<std::string, std::string> load_or_create_secret(const std::filesystem::path& file,
                                                              std::size_t bytes) {
  std::string secret(bytes, '\0');
  // O_EXCL: of two starts at once, one writes the secret and the other reads it.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    randombytes_buf(secret.data(), secret.size());
    const bool written =
        ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    // A partly written file would make the next start report damage, so it is removed and a later
    // start can create it again.
    if (!written) {
      ::unlink(file.c_str());
      return std::unexpected("cannot write " + file.string());
    }
    return secret;
  }
  fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("cannot read " + file.string());
  ::fchmod(fd, 0600);
  const ssize_t got = ::read(fd, secret.data(), secret.size());
  ::close(fd);
  if (got != static_cast<ssize_t>(secret.size()))
    return std::unexpected(file.string() + " is damaged; remove it to make a new one");
  return secret;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // sodium_memcmp() needs equal lengths. For equal lengths the time does not depend on where the
  // texts differ.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace orvane::service

/*
 * Creates Ed25519 key pairs in memory and renders them as public key and signature text. A TestKey
 * holds the raw bytes; its two text methods put an algorithm tag and the key id in front of the
 * payload and encode the blob with to_base64. Keys come from generate, as a default-built TestKey
 * holds only zeros.
 */
#pragma once
// Minisign keys and signatures made inside the tests with libsodium, so no private key is ever
// committed. The files have the exact layout the minisign tool writes.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::host::testing {

inline std::string to_base64(const std::uint8_t* data, std::size_t size) {
  // The encoded length counts the terminating NUL that libsodium writes, so the string is first
  // sized with it: 42 bytes give 57 characters here and 56 after the cut.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
inline std::string to_base64(std::string_view s) {
  return to_base64(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

enum class SignatureForm { prehashed, legacy };

struct TestKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> pk{};
  std::array<std::uint8_t, 64> sk{};

  static TestKey generate() {
    // Calling this again is fine: sodium_init returns 1 when already initialised, and only a
    // negative result is a failure.
    if (sodium_init() < 0) std::abort();
    TestKey k;
    randombytes_buf(k.key_id.data(), k.key_id.size());
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    return k;
  }

  // The .pub file's text.
  std::string public_file() const {
    std::vector<std::uint8_t> blob{'E', 'd'};
    blob.insert(blob.end(), key_id.begin(), key_id.end());
    blob.insert(blob.end(), pk.begin(), pk.end());
    return "untrusted comment: minisign public key\n" + to_base64(blob.data(), blob.size()) + "\n";
  }

  // The .minisig file's text for `data`.
  std::string sign(std::string_view data, std::string_view trusted_comment,
                   SignatureForm form = SignatureForm::prehashed) const {
    std::vector<std::uint8_t> message(data.begin(), data.end());
    // The prehashed form signs the unkeyed 64-byte BLAKE2b hash instead of the data; the tag 'D'
    // or 'd' below tells the verifier which was used.
    if (form == SignatureForm::prehashed) {
      message.assign(64, 0);
      crypto_generichash(message.data(), 64, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
    }
    std::array<std::uint8_t, 64> sig{};
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
    std::vector<std::uint8_t> blob{
        'E', static_cast<std::uint8_t>(form == SignatureForm::prehashed ? 'D' : 'd')};
    blob.insert(blob.end(), key_id.begin(), key_id.end());
    blob.insert(blob.end(), sig.begin(), sig.end());
    // The second signature covers the first one's 64 bytes followed by the trusted comment without
    // its label, which ties the comment to this signature.
    std::vector<std::uint8_t> global(sig.begin(), sig.end());
    global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, 64> global_sig{};
    crypto_sign_detached(global_sig.data(), nullptr, global.data(), global.size(), sk.data());
    return "untrusted comment: signature from minisign secret key\n" +
           to_base64(blob.data(), blob.size()) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
           to_base64(global_sig.data(), 64) + "\n";
  }
};

}  // namespace orvane::host::testing

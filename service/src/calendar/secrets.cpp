/*
 * Encrypts and decrypts calendar tokens with XChaCha20-Poly1305, and makes random tokens and PKCE
 * challenges. What it produces is text in unpadded URL-safe base64. seal writes a new nonce in
 * front of the ciphertext and tag, so open needs just that text, the same key and the same account
 * id. The key must hold 32 bytes, because libsodium reads that many whatever the string's length.
 */
#include "calendar/secrets.h"

#include <sodium.h>

namespace orvane::service {

namespace {

std::string to_base64url(const unsigned char* data, std::size_t n) {
  // The computed length includes the terminating zero libsodium writes, which the resize drops: 32
  // bytes need 44, and 43 remain.
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::optional<std::string> from_base64url(std::string_view text) {
  // Decoding shrinks the text, four characters to three bytes, so its own length is room enough.
  // With no end pointer given, trailing characters that are not base64 make the call fail.
  std::string out(text.size(), '\0');
  std::size_t n = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  out.resize(n);
  return out;
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string TokenBox::seal(std::string_view plain, std::string_view account_id) const {
  std::string out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() +
                      crypto_aead_xchacha20poly1305_ietf_ABYTES,
                  '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // A fresh nonce per call makes the same token seal to different text each time; reusing one
  // under the same key would break the encryption.
  randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long len = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                                             &len, bytes(plain), plain.size(), bytes(account_id),
                                             account_id.size(), nullptr, nonce, bytes(key_));
  return to_base64url(bytes(out), out.size());
}

std::optional<std::string> TokenBox::open(std::string_view sealed,
                                          std::string_view account_id) const {
  auto raw = from_base64url(sealed);
  constexpr std::size_t kOverhead =
      crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
  // Nonce and tag take 24 + 16 = 40 bytes; with fewer, the subtraction below would wrap around.
  if (!raw || raw->size() < kOverhead) return std::nullopt;
  std::string plain(raw->size() - kOverhead, '\0');
  unsigned long long len = 0;
  const auto* nonce = bytes(*raw);
  const std::size_t nb = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &len, nullptr, nonce + nb,
          raw->size() - nb, bytes(account_id), account_id.size(), nonce, bytes(key_)) != 0)
    return std::nullopt;
  plain.resize(len);
  return plain;
}

std::string random_url_token() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  return to_base64url(raw, sizeof raw);
}

// The hash covers the verifier's characters as sent, not the bytes they encode.
std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes(verifier), verifier.size());
  return to_base64url(digest, sizeof digest);
}

}  // namespace orvane::service

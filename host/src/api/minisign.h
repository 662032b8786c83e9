#pragma once
// minisign signatures over libsodium (Ed25519). Only the prehashed form ("ED": the signature
// covers the file's BLAKE2b-512 digest) is accepted; the legacy form ("Ed", the whole file
// signed as is) is refused, because every release we make is prehashed and accepting both
// would only widen what an attacker may present.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::host {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Accepts the .pub file's text, the base64 of that text (the build setting's form), or the bare
// base64 key line.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// Verifies a .minisig (its text, or the base64 of its text) over the bytes of `file`, the
// global signature over the trusted comment included. Answers the trusted comment.
std::expected<std::string, std::string> minisign_verify_file(const MinisignPublicKey& key,
                                                             const std::filesystem::path& file,
                                                             std::string_view signature);

// The version a trusted comment states ("... version:0.1.11 ..."), if it states exactly one.
std::expected<std::string, std::string> trusted_comment_version(std::string_view comment);

// The whole check of an update package: a good signature by `key` whose trusted comment states
// exactly `version`. Verifying comes first; only then is the signed text read.
std::expected<void, std::string> verify_update_package(const MinisignPublicKey& key,
                                                       const std::filesystem::path& file,
                                                       std::string_view signature,
                                                       std::string_view version);

}  // namespace orvane::host

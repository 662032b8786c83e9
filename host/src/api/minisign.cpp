/*
 * Checks that a file was signed by a given minisign key and that the signature names the expected
 * version. The public key is parsed beforehand and passed in. The signature text is split into its
 * parts, the file is hashed, and two Ed25519 signatures are verified: one over the hash, one over
 * the first signature plus the trusted comment. Only after both pass is the comment searched for a
 * version. Failures come back as messages in std::expected, and the first one ends the check.
 */
#include "api/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::host {

namespace {

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  // Four characters carry up to three bytes, and the extra three cover a partial group: 100
  // characters get 78 bytes of room, enough for a 74-byte blob.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character instead of failing, so
  // only comparing it with the end of the text rejects trailing junk.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// The text of a minisign file given as itself or as base64 of itself.
std::string file_text(std::string_view given, std::string_view first_line_prefix) {
  // Plain text is recognised by its first line. If decoding does not reveal that prefix either,
  // the input is returned as it is, and the caller's own checks decide.
  if (given.starts_with(first_line_prefix)) return std::string(given);
  if (auto decoded = base64_decode(given)) {
    std::string text(decoded->begin(), decoded->end());
    if (text.starts_with(first_line_prefix)) return text;
  }
  return std::string(given);
}

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> sig{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_sig{};
};

std::expected<Signature, std::string> parse_signature(std::string_view given) {
  const auto bad = [] {
    return std::unexpected(std::string("The update signature is malformed."));
  };
  const std::string text = file_text(given, "untrusted comment:");
  auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:")) return bad();
  auto blob = base64_decode(lines[1]);
  // Two algorithm letters, an 8-byte key id and a 64-byte signature make 74 bytes, so the copies
  // below, from offsets 2 and 10, stay in range.
  if (!blob || blob->size() != 2 + 8 + 64) return bad();
  Signature s;
  // The capital D marks a signature over the file's BLAKE2b hash, the only kind accepted here.
  if ((*blob)[0] == 'E' && (*blob)[1] == 'D')
    s.prehashed = true;
  else if ((*blob)[0] == 'E' && (*blob)[1] == 'd')
    return std::unexpected(std::string("Legacy (not prehashed) update signatures are refused."));
  else
    return bad();
  std::copy_n(blob->begin() + 2, 8, s.key_id.begin());
  std::copy_n(blob->begin() + 10, 64, s.sig.begin());
  constexpr std::string_view tc = "trusted comment: ";
  if (!lines[2].starts_with(tc)) return bad();
  s.trusted_comment = std::string(lines[2].substr(tc.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return bad();
  std::copy(global->begin(), global->end(), s.global_sig.begin());
  return s;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::expected<std::array<std::uint8_t, 64>, std::string> blake2b_file(
    const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
  if (!f) return std::unexpected("Could not read " + file.filename().string() + ".");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 64);
  std::vector<unsigned char> buffer(1 << 16);
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0)
    crypto_generichash_update(&state, buffer.data(), n);
  // fread returns 0 both at the end and on an error; without this test a partly read file would
  // still yield a digest.
  if (std::ferror(f.get()))
    return std::unexpected("Could not read " + file.filename().string() + ".");
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  if (sodium_init() < 0)
    return std::unexpected(std::string("The signature library did not start."));
  const std::string file = file_text(text, "untrusted comment:");
  auto lines = lines_of(file);
  // Takes either a whole key file, where the key is the second line, or the key line alone.
  std::string_view key_line = lines.size() >= 2 && lines[0].starts_with("untrusted comment:")
                                  ? lines[1]
                                  : (lines.empty() ? std::string_view{} : lines[0]);
  auto blob = base64_decode(key_line);
  // A public key blob is 42 bytes and carries a small d, even though the accepted signatures carry
  // a capital one.
  if (!blob || blob->size() != 2 + 8 + 32 || (*blob)[0] != 'E' || (*blob)[1] != 'd')
    return std::unexpected(std::string("The update public key is not a minisign public key."));
  MinisignPublicKey key;
  std::copy_n(blob->begin() + 2, 8, key.key_id.begin());
  std::copy_n(blob->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<std::string, std::string> minisign_verify_file(const MinisignPublicKey& key,
                                                             const std::filesystem::path& file,
                                                             std::string_view signature) {
  if (sodium_init() < 0)
    return std::unexpected(std::string("The signature library did not start."));
  auto sig = parse_signature(signature);
  if (!sig) return std::unexpected(sig.error());
  // Comparing the ids gives a clearer message for a wrong key; the proof comes from the signature
  // checks below.
  if (sig->key_id != key.key_id)
    return std::unexpected(std::string("The update was signed with another key."));
  auto digest = blake2b_file(file);
  if (!digest) return std::unexpected(digest.error());
  if (crypto_sign_verify_detached(sig->sig.data(), digest->data(), digest->size(),
                                  key.key.data()) != 0)
    return std::unexpected(std::string("The update signature does not verify."));
  // The second signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this file. Without it the version in the comment would prove nothing.
  std::vector<std::uint8_t> global(sig->sig.begin(), sig->sig.end());
  global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (crypto_sign_verify_detached(sig->global_sig.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return std::unexpected(std::string("The update signature's trusted comment does not verify."));
  return sig->trusted_comment;
}

// Reads the comment word by word, split at spaces and tabs: "timestamp:5 version:1.2.3" yields
// "1.2.3".
std::expected<std::string, std::string> trusted_comment_version(std::string_view comment) {
  constexpr std::string_view prefix = "version:";
  std::optional<std::string> found;
  while (!comment.empty()) {
    auto start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    auto word = comment.substr(0, comment.find_first_of(" \t"));
    comment.remove_prefix(word.size());
    if (!word.starts_with(prefix)) continue;
    // A second version word is refused even if it equals the first, so there is no choice to make
    // between them.
    if (found) return std::unexpected(std::string("The update signature states two versions."));
    found = std::string(word.substr(prefix.size()));
  }
  if (!found || found->empty())
    return std::unexpected(std::string("The update signature does not state its version."));
  return *found;
}

std::expected<void, std::string> verify_update_package(const MinisignPublicKey& key,
                                                       const std::filesystem::path& file,
                                                       std::string_view signature,
                                                       std::string_view version) {
  auto comment = minisign_verify_file(key, file, signature);
  if (!comment) return std::unexpected(comment.error());
  auto signed_version = trusted_comment_version(*comment);
  if (!signed_version) return std::unexpected(signed_version.error());
  // The texts must match exactly, so "1.2" is not "1.2.0". This keeps a validly signed package of
  // another release from passing as the requested one.
  if (*signed_version != version)
    return std::unexpected("The update signature is for version " + *signed_version + ", not " +
                           std::string(version) + ".");
  return {};
}

}  // namespace orvane::host

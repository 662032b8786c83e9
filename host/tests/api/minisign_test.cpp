// Signature checks of update packages: signatures made here with fresh libsodium keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api/minisign.h"
#include "minisign_support.h"

namespace orvane::host {
namespace {

using testing::SignatureForm;
using testing::TestKey;
using testing::to_base64;

// Gives each test its own directory, named after the process id and the test, so tests run in
// parallel processes do not touch each other's files.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane-minisign-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(std::string_view name, std::string_view data) {
    auto path = dir_ / name;
    // The stream is a temporary, destroyed at the end of this statement, so the data is flushed
    // before the path is returned. Writing the same name again replaces the content.
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(Minisign, UpdatePackageChecks) {
  const TestKey key = TestKey::generate();
  TestKey same_id_other_key = TestKey::generate();
  // With the id copied, an id comparison cannot tell the two keys apart and only the signature
  // check can reject this one. The key named other keeps its own random id and gets a different
  // message.
  same_id_other_key.key_id = key.key_id;
  const TestKey other = TestKey::generate();
  const std::string package = "the 0.1.11 program\n";
  const std::string tc = "timestamp:1765800000 file:orvane version:0.1.11";

  struct Case {
    const char* what;
    std::string signature;
    std::string file;
    const char* error_part;  // nullptr: accepted
  };
  std::string tampered_comment = key.sign(package, tc);
  // The first match lies in the trusted comment, because base64 has no dots. The package signature
  // stays valid; only the signature over the comment breaks.
  tampered_comment.replace(tampered_comment.find("0.1.11"), 6, "0.1.12");
  const Case cases[] = {
      {"good", key.sign(package, tc), package, nullptr},
      {"good, as base64 of the file", to_base64(key.sign(package, tc)), package, nullptr},
      {"version among other words", key.sign(package, "version:0.1.11\tfile:o"), package, nullptr},
      {"tampered package", key.sign(package, tc), "the 0.1.11 program!\n", "does not verify"},
      {"signed by another key", other.sign(package, tc), package, "another key"},
      {"another key behind the same key id", same_id_other_key.sign(package, tc), package,
       "does not verify"},
      {"trusted comment changed after signing", tampered_comment, package,
       "trusted comment does not verify"},
      {"trusted comment without a version", key.sign(package, "timestamp:1 file:orvane"), package,
       "does not state its version"},
      {"empty version", key.sign(package, "version:"), package, "does not state its version"},
      {"signed for another version", key.sign(package, "version:0.1.9"), package,
       "for version 0.1.9, not 0.1.11"},
      {"version as a prefix only", key.sign(package, "version:0.1.11-rc.1"), package,
       "for version 0.1.11-rc.1"},
      {"two versions", key.sign(package, "version:0.1.11 version:0.1.12"), package, "two versions"},
      {"legacy form", key.sign(package, tc, SignatureForm::legacy), package, "Legacy"},
      {"empty signature", "", package, "malformed"},
      {"garbage", "untrusted comment: x\n!!!\n", package, "malformed"},
  };
  // The key goes in as base64 of the whole .pub text, while the cases use both plain and encoded
  // signature files.
  auto public_key = parse_minisign_public_key(to_base64(key.public_file()));
  ASSERT_TRUE(public_key) << public_key.error();
  for (const auto& c : cases) {
    auto file = write("package", c.file);
    auto result = verify_update_package(*public_key, file, c.signature, "0.1.11");
    if (!c.error_part) {
      EXPECT_TRUE(result) << c.what << ": " << result.error();
      continue;
    }
    // A fatal check, since reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(result) << c.what;
    EXPECT_NE(result.error().find(c.error_part), std::string::npos)
        << c.what << ": " << result.error();
  }
}

TEST_F(Minisign, PublicKeyForms) {
  const TestKey key = TestKey::generate();
  const std::string file = key.public_file();
  // The key line without its newline: tag, id and key are 2 + 8 + 32 = 42 bytes, which base64
  // turns into 56 characters.
  const std::string line = file.substr(file.find('\n') + 1, 56);
  for (const std::string& form : {file, to_base64(file), line}) {
    auto parsed = parse_minisign_public_key(form);
    ASSERT_TRUE(parsed) << form;
    EXPECT_EQ(parsed->key, key.pk);
    EXPECT_EQ(parsed->key_id, key.key_id);
  }
  // The second input has the right two-line shape, but AAAA decodes to just three bytes, too few
  // for a key.
  for (const char* bad : {"", "untrusted comment: x\nAAAA\n", "not base64 at all"})
    EXPECT_FALSE(parse_minisign_public_key(bad)) << bad;
}

TEST_F(Minisign, MissingPackageIsAnError) {
  const TestKey key = TestKey::generate();
  auto public_key = parse_minisign_public_key(key.public_file());
  ASSERT_TRUE(public_key);
  // The signature is well formed and states the requested version, so the absent file is the only
  // thing left to fail on.
  auto result =
      verify_update_package(*public_key, dir_ / "absent", key.sign("x", "version:1.0.0"), "1.0.0");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("Could not read"), std::string::npos);
}

}  // namespace
}  // namespace orvane::host

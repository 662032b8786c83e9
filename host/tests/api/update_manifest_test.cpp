// Version precedence and the update manifest's checks.
#include <gtest/gtest.h>

#include "api/semver.h"
#include "api/update_manifest.h"

namespace orvane::host {
namespace {

// Both texts must parse, and the first must rank strictly below the second.
struct OrderCase {
  const char* lower;
  const char* higher;
};

// Numbers compare as numbers: as text "0.1.10" would sort before "0.1.9". A pre-release ranks
// below its own release but above earlier releases, so 0.1.10 < 0.1.11-rc.1.
TEST(SemVer, OrdersByPrecedence) {
  const OrderCase cases[] = {
      {"0.1.9", "0.1.10"},  // numeric, not textual
      {"0.1.10", "0.2.0"},
      {"0.9.99", "1.0.0"},
      {"1.0.0-alpha", "1.0.0"},  // a release ranks above its pre-releases
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric identifiers below alphanumeric
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"0.1.10", "0.1.11-rc.1"},
      {"9.0.0", "10.0.0"},
  };
  for (const auto& c : cases) {
    auto a = SemVer::parse(c.lower), b = SemVer::parse(c.higher);
    ASSERT_TRUE(a && b) << c.lower << " / " << c.higher;
    // Both directions are checked, so an ordering that always answers true or treats the pair as
    // equal is caught.
    EXPECT_LT(*a, *b) << c.lower << " < " << c.higher;
    EXPECT_GT(*b, *a) << c.higher << " > " << c.lower;
  }
}

// Build metadata is accepted but not kept in the printed form, so two builds of one version
// compare equal and neither counts as newer.
TEST(SemVer, BuildMetadataDoesNotChangePrecedence) {
  EXPECT_EQ(*SemVer::parse("0.1.10+build.7"), *SemVer::parse("0.1.10"));
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+x")->to_string(), "1.2.3-rc.1");
}

// Besides missing or extra parts this covers leading zeros, also in a numeric pre-release
// identifier ("-01"), empty identifiers and surrounding spaces. The 20 nines exceed the largest
// unsigned 64-bit number, 18446744073709551615, and must be refused rather than wrap around.
TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
        "1.2.3+", "1.2.x", " 1.2.3", "1.2.3 ", "-1.2.3", "99999999999999999999.0.0"})
    EXPECT_FALSE(SemVer::parse(text)) << '"' << text << '"';
}

// error_part is matched as a substring, so the rest of a message can be reworded without breaking
// the test.
struct ManifestCase {
  const char* what;
  const char* json;
  const char* error_part;  // nullptr: accepted
};

// Some cases also fix the order of the checks: {"platforms":{}} lacks both a version and a package
// for linux-test, and the message must be about the version. A manifest without the requested
// platform is an error, not an empty result.
TEST(UpdateManifest, ChecksEveryField) {
  const ManifestCase cases[] = {
      {"complete",
       R"({"version":"0.1.11","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z",
           "platforms":{"linux-test":{"url":"https://r.example/o-0.1.11","signature":"c2ln"}}})",
       nullptr},
      {"notes and date may be absent",
       R"({"version":"0.1.11","platforms":{"linux-test":{"url":"https://r.example/p","signature":"c2ln"}}})",
       nullptr},
      {"not JSON", "{version", "not a JSON object"},
      {"an array", "[]", "not a JSON object"},
      {"no version", R"({"platforms":{}})", "has no \"version\""},
      {"version a number", R"({"version":11,"platforms":{}})", "\"version\" is not"},
      {"version not semantic", R"({"version":"0.1","platforms":{}})", "Invalid version"},
      {"notes a number",
       R"({"version":"0.1.11","notes":5,"platforms":{"linux-test":{"url":"https://r.example/p","signature":"c2ln"}}})",
       "\"notes\" is not text"},
      {"no platforms", R"({"version":"0.1.11"})", "no \"platforms\""},
      {"other platform only",
       R"({"version":"0.1.11","platforms":{"darwin-aarch64":{"url":"https://r.example/p","signature":"c2ln"}}})",
       "no package for linux-test"},
      {"no url", R"({"version":"0.1.11","platforms":{"linux-test":{"signature":"c2ln"}}})",
       "has no \"url\""},
      {"http url",
       R"({"version":"0.1.11","platforms":{"linux-test":{"url":"http://r.example/p","signature":"c2ln"}}})",
       "not https"},
      {"file url",
       R"({"version":"0.1.11","platforms":{"linux-test":{"url":"file:///etc/passwd","signature":"c2ln"}}})",
       "not https"},
      {"https with user info",
       R"({"version":"0.1.11","platforms":{"linux-test":{"url":"https://u@r.example/p","signature":"c2ln"}}})",
       "not https"},
      {"unsigned",
       R"({"version":"0.1.11","platforms":{"linux-test":{"url":"https://r.example/p"}}})",
       "has no \"signature\""},
      {"empty signature",
       R"({"version":"0.1.11","platforms":{"linux-test":{"url":"https://r.example/p","signature":""}}})",
       "\"signature\" is not"},
  };
  for (const auto& c : cases) {
    // The platform is passed in by name, so the table gives the same results on any machine.
    auto m = parse_update_manifest(c.json, "linux-test", UpdateTransport::https_only);
    if (!c.error_part) {
      ASSERT_TRUE(m) << c.what << ": " << m.error();
      EXPECT_EQ(m->version_text, "0.1.11");
      EXPECT_EQ(m->signature, "c2ln");
      continue;
    }
    ASSERT_FALSE(m) << c.what;
    // A refusal for the wrong reason fails too, since the message must name the faulty field.
    EXPECT_NE(m.error().find(c.error_part), std::string::npos) << c.what << ": " << m.error();
  }
}

// The same manifest is refused or accepted depending on the transport alone. The looser setting
// adds http for loopback and nothing more: http to r.example stays refused.
TEST(UpdateManifest, LoopbackHttpOnlyWhenTheTransportAllowsIt) {
  const char* json =
      R"({"version":"0.1.11","platforms":{"linux-test":{"url":"http://127.0.0.1:9/p","signature":"c2ln"}}})";
  EXPECT_FALSE(parse_update_manifest(json, "linux-test", UpdateTransport::https_only));
  EXPECT_TRUE(parse_update_manifest(json, "linux-test", UpdateTransport::allow_loopback_http));
  EXPECT_FALSE(update_url_allowed("http://r.example/p", UpdateTransport::allow_loopback_http));
  // The scheme is compared without regard to case, while a URL with an empty host, as in the next
  // line, is refused even with https.
  EXPECT_TRUE(update_url_allowed("HTTPS://R.example/p", UpdateTransport::https_only));
  EXPECT_FALSE(update_url_allowed("https:///p", UpdateTransport::https_only));
}

// The key selects the entry under "platforms", so an unrecognized machine would find no package in
// a manifest that lists known ones. Both checks are needed because "linux-unknown" also has the
// right prefix.
TEST(UpdateManifest, PlatformKeyNamesThisMachine) {
  EXPECT_TRUE(current_platform_key().starts_with("linux-"));
  EXPECT_NE(current_platform_key(), "linux-unknown");
}

}  // namespace
}  // namespace orvane::host

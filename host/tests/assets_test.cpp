/*
 * Checks how request paths are turned into embedded files and how those files are unpacked. Lookup
 * tests go through `resolve_asset`, which picks an entry or falls back to the start page, while
 * content tests go through `serve_asset`, which also yields the plain bytes. Most run on a small
 * fixture table that is compared with the fixture folder on disk, and the last one runs on the
 * table built from the real web client. Hand-made tables cover damaged data and broken ordering.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "fixture_assets.h"
#include "lib/assets.h"

namespace orvane::host {
namespace {

namespace fs = std::filesystem;

// Not from __FILE__: a compiler cache may make that path relative to the build folder.
fs::path fixture_dir() {
  return fs::path(ORVANE_REPOSITORY_DIR) / "host" / "tests" / "fixtures" / "web";
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A request path and the path of the entry that must answer it.
struct LookupCase {
  const char* request;
  const char* served;
};

class AssetLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ResolvesWithRouterFallback) {
  const auto* entry = resolve_asset(fixture_assets(), GetParam().request);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->path, GetParam().served);
}

// Exact paths win, `/about` finds `/about.html`, and `%64` is decoded to `d` before the lookup.
// Matching is case-sensitive, so `/ASSETS/app.js` falls back. Anything unmatched gets the start
// page, even a missing script, so that client-side routes such as `/people/7` load.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookup,
    testing::Values(LookupCase{"", "/index.html"}, LookupCase{"/", "/index.html"},
                    LookupCase{"/inbox", "/index.html"}, LookupCase{"/people/7", "/index.html"},
                    LookupCase{"/people/", "/index.html"},
                    LookupCase{"/settings/user?x=1", "/index.html"},
                    LookupCase{"/assets/app.js", "/assets/app.js"},
                    LookupCase{"/assets/missing.js", "/index.html"},
                    LookupCase{"/about", "/about.html"}, LookupCase{"/about.html", "/about.html"},
                    LookupCase{"/people/data.json", "/people/data.json"},
                    LookupCase{"/assets/%64ot.gif", "/assets/dot.gif"},
                    LookupCase{"/ASSETS/app.js", "/index.html"}));

TEST(AssetTable, ServesEveryFixtureFileByteForByte) {
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(fixture_dir())) {
    if (!item.is_regular_file()) continue;
    ++files;
    std::string url = "/" + fs::relative(item.path(), fixture_dir()).generic_string();
    auto served = serve_asset(fixture_assets(), url);
    ASSERT_TRUE(served.has_value()) << url;
    // A file absent from the table would still be answered with the start page, so the entry's
    // path has to be compared as well as its presence.
    EXPECT_EQ(served->entry->path, url);
    EXPECT_EQ(served->bytes, read(item.path())) << url;
    // Compression may enlarge a tiny or already compressed file, so up to 15 bytes of growth are
    // accepted.
    EXPECT_LT(served->entry->compressed_size, served->entry->plain_size + 16) << url;
  }
  // The loop proves that each file on disk has an entry; equal counts prove that the table holds
  // no extra ones.
  EXPECT_EQ(fixture_assets().entries.size(), files);
}

// Extensions match regardless of case, as `/a.PNG` shows. Only a dot in the last path segment
// counts, so `/dir.v2/noext` has no extension and gets the generic binary type.
TEST(AssetTable, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/a.js", "text/javascript; charset=utf-8"},
      {"/assets/a.css", "text/css; charset=utf-8"},
      {"/a.PNG", "image/png"},
      {"/a.webp", "image/webp"},
      {"/a.svg", "image/svg+xml"},
      {"/f.woff2", "font/woff2"},
      {"/click.wav", "audio/wav"},
      {"/data.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/dir.v2/noext", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(AssetTable, HtmlPagesCarryTheHashesOfTheirInlineScripts) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  // Must equal the text between the script tags of the fixture's `about.html` byte for byte, since
  // a single extra space changes the hash.
  const std::string inline_script = "window.inline = 1;";
  g_checksum_update(sum, reinterpret_cast<const guchar*>(inline_script.data()),
                    inline_script.size());
  guint8 digest[32];
  // Passed in as the buffer's capacity and set by GLib to the number of bytes written, which is
  // then what gets encoded.
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, length);
  const std::string expected = std::string("'sha256-") + b64 + "'";
  g_free(b64);

  const auto* about = find_asset(fixture_assets(), "/about.html");
  ASSERT_NE(about, nullptr);
  ASSERT_EQ(about->script_hashes.size(), 1u);
  EXPECT_EQ(about->script_hashes[0], expected);
  // The opening quote and `sha256-` take 8 characters, base64 of 32 bytes takes 44, and the
  // closing quote 1, which makes 53.
  EXPECT_EQ(about->script_hashes[0].size(), 53u);
  // A script with src is not inline.
  EXPECT_TRUE(find_asset(fixture_assets(), "/index.html")->script_hashes.empty());
}

TEST(AssetTable, DamagedDataIsAnErrorNotGarbage) {
  const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  // Claims 100 plain bytes behind five bytes of junk. The error must name the entry's path so that
  // a damaged file can be identified.
  const AssetEntry entry{"/index.html", junk, sizeof junk, 100, {}};
  auto result = decompress(entry);
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("/index.html"), std::string::npos);
}

TEST(AssetTable, ValidationCatchesTablesThatCannotServeTheApp) {
  // The data pointers are null because validation is expected to fail on the paths alone: here the
  // start page is missing, and in the next table `/index.html` stands before `/a.js`.
  const AssetEntry no_index[] = {{"/a.js", nullptr, 0, 0, {}}};
  EXPECT_FALSE(validate(AssetTable{no_index}).has_value());
  const AssetEntry unsorted[] = {{"/index.html", nullptr, 0, 0, {}}, {"/a.js", nullptr, 0, 0, {}}};
  EXPECT_FALSE(validate(AssetTable{unsorted}).has_value());
  EXPECT_TRUE(validate(fixture_assets()).has_value());
  // Without a start page a request has nothing to fall back to.
  EXPECT_EQ(resolve_asset(AssetTable{no_index}, "/inbox"), nullptr);
}

TEST(EmbeddedClient, TheBuiltWebClientIsEmbeddedAndServable) {
  const auto& table = embedded_assets();
  ASSERT_TRUE(validate(table).has_value());
  auto page = serve_asset(table, "/inbox");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->entry->path, "/index.html");
  EXPECT_NE(page->bytes.find("<html"), std::string::npos);
  // The client's start page has no inline script, so its own hash list is empty.
  EXPECT_TRUE(page->entry->script_hashes.empty());
  // Unpacks every entry, since the request above touches only the start page and damage elsewhere
  // would go unnoticed.
  for (const auto& entry : table.entries) {
    auto bytes = decompress(entry);
    ASSERT_TRUE(bytes.has_value()) << entry.path;
    EXPECT_EQ(bytes->size(), entry.plain_size);
  }
}

}  // namespace
}  // namespace orvane::host

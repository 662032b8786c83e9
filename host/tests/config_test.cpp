/*
 * Pins the host's fixed configuration: the content security policy, the package and window values,
 * the commands a page may call and the links it may open. The expected values are written out as
 * literals, so changing a rule means changing it here as well. Permissions and links run as
 * parameterized suites in which each row is a test of its own. A permission row is first parsed
 * into namespace and command, and the result is then looked up.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "config/csp.h"
#include "config/permissions.h"

namespace orvane::host::config {
namespace {

// Compares the entire string, so the order of directives, the spacing and the separators all
// count. With no hashes given, script-src holds 'self' alone.
TEST(ContentSecurityPolicy, DirectivesInOrder) {
  EXPECT_EQ(
      content_security_policy({}),
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' asset: http://asset.localhost data: blob: https:; font-src 'self' data:; "
      "media-src 'self' blob:; connect-src ipc: http://ipc.localhost 'self'; frame-src 'none'; "
      "object-src 'none'; base-uri 'self'");
}

TEST(ContentSecurityPolicy, PageHashesGoIntoScriptSrcOnly) {
  const std::string_view hashes[] = {"'sha256-AAAA'", "'sha256-BBBB'"};
  const std::string policy = content_security_policy(hashes);
  EXPECT_NE(policy.find("script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; style-src"),
            std::string::npos);
  // The + 1 steps over the opening quote. The first "sha256" must belong to the first hash and the
  // last one to the only occurrence of the second, so no hash can turn up in style-src or any
  // later directive.
  EXPECT_EQ(policy.find("sha256"), policy.find("'sha256-AAAA'") + 1);
  EXPECT_EQ(policy.rfind("sha256"), policy.find("'sha256-BBBB'") + 1);
}

// The version is written once, in the repository's VERSION file; the build compiles it in.
TEST(Configuration, VersionIsTheRepositorysOne) {
  std::ifstream file(std::string(ORVANE_REPOSITORY_DIR) + "/VERSION");
  std::string written;
  // getline drops the line break, so the compiled-in version is compared with the bare first line
  // of the file.
  ASSERT_TRUE(std::getline(file, written));
  EXPECT_EQ(version, written);
  EXPECT_EQ(version, "0.1.10");
}

TEST(Configuration, PackageAndWindow) {
  EXPECT_EQ(product_name, "Orvane");
  // The label is more than a name: the router tests call from "main" and expect a call from
  // another window to be refused.
  EXPECT_EQ(main_window.label, "main");
  EXPECT_EQ(main_window.title, "Orvane");
  EXPECT_EQ(main_window.content, "index.html");
  EXPECT_EQ(main_window.width, 1280);
  EXPECT_EQ(main_window.height, 850);
  EXPECT_EQ(main_window.min_width, 760);
  EXPECT_EQ(main_window.min_height, 600);
  ASSERT_EQ(deep_link_schemes.size(), 1u);
  EXPECT_EQ(deep_link_schemes[0], "orvane");
}

// One row of the permission suite: a full command name and whether a page may call it.
struct GrantCase {
  const char* name;
  bool granted;
};

class PagePermissions : public testing::TestWithParam<GrantCase> {};

// Parsing is asserted first, so a row marked false shows a well-formed name being refused by
// is_granted, and not one that the parser turned down.
TEST_P(PagePermissions, FollowTheTable) {
  auto command = parse_facility_command(GetParam().name);
  ASSERT_TRUE(command.has_value()) << GetParam().name;
  EXPECT_EQ(is_granted(*command), GetParam().granted) << GetParam().name;
}

// Several namespaces appear with both answers, since a grant belongs to a single command and not
// to its namespace. The last two rows differ from the granted first row only in letter case, so
// the lookup has to be case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Commands, PagePermissions,
    testing::Values(
        GrantCase{"plugin:clipboard-manager|write_text", true},
        GrantCase{"plugin:clipboard-manager|read_text", false},
        GrantCase{"plugin:clipboard-manager|write_image", false},
        GrantCase{"plugin:deep-link|get_current", true},
        GrantCase{"plugin:deep-link|register", false},
        GrantCase{"plugin:deep-link|unregister", false}, GrantCase{"plugin:opener|open_url", true},
        GrantCase{"plugin:opener|open_path", false},
        GrantCase{"plugin:opener|reveal_item_in_dir", false},
        GrantCase{"plugin:process|restart", true}, GrantCase{"plugin:process|exit", false},
        GrantCase{"plugin:updater|check", true}, GrantCase{"plugin:updater|download", true},
        GrantCase{"plugin:updater|download_and_install", true},
        GrantCase{"plugin:updater|install", true}, GrantCase{"plugin:event|emit", true},
        GrantCase{"plugin:event|emit_to", true}, GrantCase{"plugin:event|listen", true},
        GrantCase{"plugin:event|unlisten", true}, GrantCase{"plugin:app|version", true},
        GrantCase{"plugin:app|app_hide", false}, GrantCase{"plugin:window|inner_size", true},
        GrantCase{"plugin:window|set_size", false}, GrantCase{"plugin:window|close", false},
        GrantCase{"plugin:window|internal_toggle_maximize", true},
        GrantCase{"plugin:webview|internal_toggle_devtools", true},
        GrantCase{"plugin:menu|set_text", true}, GrantCase{"plugin:tray|set_title", true},
        GrantCase{"plugin:path|join", true}, GrantCase{"plugin:resources|close", true},
        GrantCase{"plugin:window-state|save_window_state", false},
        GrantCase{"plugin:window-state|restore_state", false},
        GrantCase{"plugin:fs|read_file", false},
        GrantCase{"plugin:Clipboard-Manager|write_text", false},
        GrantCase{"plugin:clipboard-manager|WRITE_TEXT", false}));

TEST(PagePermissions, EveryRowOfTheTableIsPresent) {
  std::size_t commands = 0;
  for (const auto& row : permission_table()) commands += row.commands.size();
  EXPECT_EQ(permission_table().size(), 14u);
  // One term for each of the 14 rows, adding up to 100. Only the total is compared, so an added or
  // dropped command is noticed, but a command moved from one row to another is not.
  EXPECT_EQ(commands, 1u + 1 + 1 + 1 + 4 + 4 + 8 + 28 + 4 + 22 + 12 + 5 + 8 + 1);
}

TEST(FacilityNames, OnlyPluginNamesParse) {
  // In order: no prefix, nothing after the prefix, no bar, empty namespace, empty command, and a
  // prefix in the wrong case.
  for (const char* name : {"api_request", "plugin:", "plugin:event", "plugin:|listen",
                           "plugin:event|", "Plugin:event|x"})
    EXPECT_FALSE(parse_facility_command(name).has_value()) << name;
  auto parsed = parse_facility_command("plugin:opener|open_url");
  ASSERT_TRUE(parsed.has_value());
  // The "plugin:" prefix and the bar are separators and belong to neither part.
  EXPECT_EQ(parsed->ns, "opener");
  EXPECT_EQ(parsed->command, "open_url");
}

struct OpenerCase {
  const char* url;
  bool allowed;
};

class OpenerScope : public testing::TestWithParam<OpenerCase> {};

// The expected answer covers the whole URL and not just its scheme: "https:example.com" has an
// allowed scheme but lacks the slashes, and is refused.
TEST_P(OpenerScope, AllowsOnlyWebMailAndPhoneLinks) {
  EXPECT_EQ(opener_url_allowed(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenerScope,
    testing::Values(
        OpenerCase{"https://example.com/x?y=1", true}, OpenerCase{"http://example.com", true},
        OpenerCase{"HTTPS://EXAMPLE.COM", true}, OpenerCase{"mailto:someone@example.com", true},
        OpenerCase{"tel:+5511999999999", true}, OpenerCase{"ftp://example.com/file", false},
        OpenerCase{"file:///etc/passwd", false}, OpenerCase{"javascript:alert(1)", false},
        OpenerCase{"JavaScript:alert(1)", false}, OpenerCase{"data:text/html,hi", false},
        OpenerCase{"orvane://oauth/google-calendar", false}, OpenerCase{"/relative/path", false},
        OpenerCase{"", false}, OpenerCase{" https://example.com", false},
        OpenerCase{"https://example.com\n--foo", false}, OpenerCase{"https:example.com", false},
        OpenerCase{"smb://host/share", false}));

}  // namespace
}  // namespace orvane::host::config

/*
 * Checks which addresses a tab may open, by running allowsNavigation over a table of URLs against
 * one fixed bundle folder. Each row becomes a test of its own, named by its label. The rows pin
 * the outcome after the path is unescaped and its dot segments are resolved, so a file address is
 * judged by where it leads, not by how it is spelled.
 */
#include "tab/policy.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// The rows below spell this folder out in their URLs, so changing it means changing them too.
constexpr std::string_view bundle = "/opt/velto";

struct NavigationCase {
  const char* label;
  // GoogleTest finds this by argument-dependent lookup and prints the label in its reports instead
  // of the raw bytes.
  std::optional<std::string> url;
  bool allowed;
  friend void PrintTo(const NavigationCase& c, std::ostream* out) { *out << c.label; }
};

class NavigationTest : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationTest, AllowsOnlyBundleFilesAndTheBlankPage) {
  EXPECT_EQ(allowsNavigation(GetParam().url, bundle), GetParam().allowed);
}

// The label becomes the end of the test name, so labels must be unique and use letters, digits and
// underscores. In climbing_out_escaped, %2e%2e is read as "..", and
// /opt/velto/web/../../etc/passwd resolves to /opt/etc/passwd, outside the bundle. Climbing above
// the root stays at the root, so climbing_past_root ends at /opt/velto/web/app.html and is
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Urls, NavigationTest,
    ::testing::Values(
        NavigationCase{"app_page", "file:///opt/velto/web/app.html", true},
        NavigationCase{"other_page_of_the_bundle", "file:///opt/velto/web/help/index.html", true},
        NavigationCase{"fragment_and_query", "file:///opt/velto/web/app.html?x=1#top", true},
        NavigationCase{"localhost_authority", "file://localhost/opt/velto/web/app.html", true},
        NavigationCase{"dot_segments_inside", "file:///opt/velto/web/./a/../app.html", true},
        NavigationCase{"escaped_name", "file:///opt/velto/web/my%20page.html", true},
        NavigationCase{"scheme_case", "FILE:///opt/velto/web/app.html", true},
        NavigationCase{"blank", "about:blank", true},
        NavigationCase{"blank_with_fragment", "about:blank#x", false},
        NavigationCase{"blank_with_query", "about:blank?x", false},
        NavigationCase{"blank_other_case", "About:Blank", false},
        NavigationCase{"bundle_folder_itself", "file:///opt/velto", false},
        NavigationCase{"bundle_folder_slash", "file:///opt/velto/", false},
        NavigationCase{"sibling_with_longer_name", "file:///opt/velto-evil/web/app.html", false},
        NavigationCase{"climbing_out", "file:///opt/velto/web/../../etc/passwd", false},
        NavigationCase{"climbing_out_escaped", "file:///opt/velto/web/%2e%2e/%2E%2E/etc/passwd",
                       false},
        NavigationCase{"climbing_escaped_slashes", "file:///opt/velto/web%2f..%2f..%2fetc", false},
        NavigationCase{"climbing_past_root", "file:///../../opt/velto/web/app.html", true},
        NavigationCase{"downloads", "file:///home/u/Downloads/page.html", false},
        NavigationCase{"nul_escape", "file:///opt/velto/web/a%00.html", false},
        NavigationCase{"broken_escape", "file:///opt/velto/web/a%zz.html", false},
        NavigationCase{"https", "https://example.com/", false},
        NavigationCase{"http", "http://127.0.0.1/opt/velto/web/app.html", false},
        NavigationCase{"data", "data:text/html,<p>x</p>", false},
        NavigationCase{"blob", "blob:file:///0b1c", false},
        NavigationCase{"javascript", "javascript:alert(1)", false},
        NavigationCase{"relative_file", "file:opt/velto/web/app.html", false},
        NavigationCase{"empty", "", false}, NavigationCase{"absent", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velto

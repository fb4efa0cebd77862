// Keep-awake on a wlroots compositor, which has no session manager or screen saver service:
// the compositor's own idle inhibition holds for the host's shown windows. Run under
// tests/harness/with-sway, whose swaymsg tells what the compositor holds.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <regex>
#include <string>

#include "host.h"
#include "platform/linux/desktop_workspace.h"

namespace velto::testing {
namespace {

bool idleInhibited() {
  std::string tree;
  FILE* reply = popen("swaymsg -r -t get_tree", "r");
  if (!reply) return false;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, reply)) > 0) tree.append(block, got);
  pclose(reply);
  return std::regex_search(tree, std::regex("\"inhibit_idle\":\\s*true"));
}

TEST(WlrKeepAwakeTest, TheCompositorStaysAwakeForAShownWindowUntilTheActivityEnds) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show_all(window);
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(window) == TRUE; }));
  native::DesktopWorkspace workspace;
  EXPECT_FALSE(idleInhibited());
  const std::uint64_t activity = workspace.beginActivity(0, "Remote session");
  EXPECT_NE(activity, 0u);
  EXPECT_TRUE(spinUntil(idleInhibited));
  workspace.endActivity(activity);
  EXPECT_TRUE(spinUntil([] { return !idleInhibited(); }));
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace velto::testing

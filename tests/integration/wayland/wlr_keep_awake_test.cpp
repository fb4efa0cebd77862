// Keep-awake on a wlroots compositor, which has no session manager or screen saver service:
// the compositor's own idle inhibition holds for the host's shown windows. Run under
// tests/harness/with-sway, whose swaymsg tells what the compositor holds.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <regex>
#include <string>

#include "desktop_support.h"
#include "host.h"
#include "idle_daemon_check.h"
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

// Sway tells a window's title to its IPC once the window is there.
bool swayDoes(const std::string& criteriaAndCommand) {
  return spinUntil([&] { return shellSpinning("swaymsg -q '" + criteriaAndCommand + "'") == 0; },
                   5);
}

// The usual states of a remote session: the host's window on another workspace than the one
// shown, or covered by another full-screen window. The idle daemon (swayidle, one second) stays
// quiet while keep-awake is on, and goes off once it is off.
enum class OutOfSight { onAnotherWorkspace, underAFullScreenWindow };

class WlrKeepAwakeOutOfSightTest : public ::testing::TestWithParam<OutOfSight> {};

TEST_P(WlrKeepAwakeOutOfSightTest, TheCompositorStaysAwake) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "velto-out-of-sight");
  gtk_widget_show_all(window);
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(window) == TRUE; }));
  if (GetParam() == OutOfSight::onAnotherWorkspace) {
    ASSERT_TRUE(swayDoes("[title=\"velto-out-of-sight\"] move to workspace 9"));
  }
  native::DesktopWorkspace workspace;
  const std::uint64_t activity = workspace.beginActivity(0, "Remote session");
  ASSERT_NE(activity, 0u);
  // Opened after keep-awake went on, so that it holds no inhibition of its own.
  GtkWidget* cover = nullptr;
  if (GetParam() == OutOfSight::underAFullScreenWindow) {
    cover = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(cover), "velto-cover");
    gtk_widget_show_all(cover);
    ASSERT_TRUE(swayDoes("[title=\"velto-cover\"] fullscreen enable"));
  }
  ASSERT_TRUE(spinUntil([] { return !idleInhibited(); })) << "the host's window still shows";
  expectAwakeUntilTheActivityEnds(workspace, activity);
  if (cover) gtk_widget_destroy(cover);
  gtk_widget_destroy(window);
}

INSTANTIATE_TEST_SUITE_P(Sway, WlrKeepAwakeOutOfSightTest,
                         ::testing::Values(OutOfSight::onAnotherWorkspace,
                                           OutOfSight::underAFullScreenWindow),
                         [](const auto& info) {
                           return info.param == OutOfSight::onAnotherWorkspace
                                      ? "OnAnotherWorkspace"
                                      : "UnderAFullScreenWindow";
                         });

}  // namespace
}  // namespace velto::testing

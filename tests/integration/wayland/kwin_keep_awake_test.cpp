// Keep-awake on a bare KWin, without KDE's session services (run under tests/harness/with-kwin):
// the idle daemon (swayidle, speaking KWin's idle protocol) stays quiet while keep-awake is on,
// though the host's window is minimized.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "desktop_support.h"
#include "host.h"
#include "idle_daemon_check.h"
#include "platform/linux/desktop_workspace.h"

namespace velto::testing {
namespace {

TEST(KWinKeepAwakeTest, TheCompositorStaysAwakeWhileTheHostIsMinimized) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show_all(window);
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(window) == TRUE; }));
  gtk_window_iconify(GTK_WINDOW(window));
  native::DesktopWorkspace workspace;
  const std::uint64_t activity = workspace.beginActivity(0, "Remote session");
  ASSERT_NE(activity, 0u);
  expectAwakeUntilTheActivityEnds(workspace, activity);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace velto::testing

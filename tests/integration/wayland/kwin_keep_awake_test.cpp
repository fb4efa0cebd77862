// Keep-awake on a bare KWin, without KDE's session services (run under tests/harness/with-kwin):
// the idle daemon (swayidle, speaking KWin's idle protocol) stays quiet while keep-awake is on,
// though the host's window is minimized.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "desktop_support.h"
#include "host.h"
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
  const std::string idled = std::string(g_get_user_runtime_dir()) + "/idled";
  {
    Background idleDaemon({"swayidle", "-w", "timeout", "1", "touch " + idled});
    spinFor(3);
    EXPECT_FALSE(std::filesystem::exists(idled)) << "the session went idle";
    workspace.endActivity(activity);
    EXPECT_TRUE(spinUntil([&] { return std::filesystem::exists(idled); }, 5))
        << "the idle daemon never went off";
  }
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace velto::testing

#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "desktop_support.h"
#include "main_loop.h"
#include "platform/linux/desktop_workspace.h"

namespace velto::testing {

// The session does not go idle, as the compositor's own idle daemon sees it, while `activity`
// runs, and does once it ends (which this does).
inline void expectAwakeUntilTheActivityEnds(native::DesktopWorkspace& workspace,
                                            std::uint64_t activity) {
  const std::string idled = std::string(g_get_user_runtime_dir()) + "/idled";
  std::filesystem::remove(idled);
  Background idleDaemon({"swayidle", "-w", "timeout", "1", "touch " + idled});
  spinFor(3);
  EXPECT_FALSE(std::filesystem::exists(idled)) << "the session went idle";
  workspace.endActivity(activity);
  EXPECT_TRUE(spinUntil([&] { return std::filesystem::exists(idled); }, 5))
      << "the idle daemon never went off";
}

}  // namespace velto::testing

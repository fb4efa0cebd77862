// A shared monitor that goes away, on a real mutter with two monitors (run under
// tests/harness/with-wayland with VELTO_TEST_SECOND_SCREEN): the watch tells it once its
// stream stalls, not while frames still come.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "main_loop.h"
#include "mutter_display.h"
#include "platform/linux/wayland/portal/shared_output_watch.h"

namespace velto::testing {
namespace {

int monitors() {
  return gdk_display_get_n_monitors(gdk_display_get_default());
}

TEST(SharedOutputWatchTest, TellsAMonitorGoneOnceItsStreamStalls) {
  ASSERT_TRUE(spinUntil([] { return monitors() == 2; }, 10));
  std::uint64_t frames = 0;
  bool moving = true;
  bool gone = false;
  // The first monitor, 1920x1080, is the shared one.
  native::SharedOutputWatch watch(
      1920, 1080, [&] { return moving ? ++frames : frames; }, [&] { gone = true; });
  EXPECT_FALSE(spinUntil([&] { return gone; }, 4.5)) << "gone while the monitor is there";
  ASSERT_EQ(switchToOnlyMeta1(), 0);
  ASSERT_TRUE(spinUntil([] { return monitors() == 1; }, 10));
  EXPECT_FALSE(spinUntil([&] { return gone; }, 4.5)) << "gone while frames still come";
  moving = false;
  EXPECT_TRUE(spinUntil([&] { return gone; }, 10));
}

}  // namespace
}  // namespace velto::testing

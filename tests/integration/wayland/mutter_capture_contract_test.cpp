// The capture contract on mutter, through GNOME's ScreenCast portal, whose dialog the test
// answers as a user would: a full-screen window of the test program is what the monitor shows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>

#include "capture_contract.h"
#include "colour_window.h"
#include "host.h"
#include "mutter_desk.h"
#include "mutter_display.h"

namespace velto::testing {
namespace {

class MutterCapture : public ::testing::Test {
 protected:
  static const char* gap(CaptureCase which) {
    if (which == CaptureCase::sourceGone && !std::getenv("VELTO_TEST_SECOND_SCREEN"))
      return "needs a second monitor to switch the first off: "
             "integration.wayland_capture_contract_monitor_gone runs it";
    return nullptr;
  }

  void SetUp() override {
    linuxPlatform();
    shown.emplace();
    ASSERT_TRUE(shown->paint(shown->colour));
  }
  void TearDown() override { shown.reset(); }
  ScreenCapture& capture() { return linuxPlatform().platform().capture; }
  // Away from the corner where the desk's pointer wiggles.
  Painted painted() { return {0.4, 0.6, shown->colour}; }
  void repaint() { ASSERT_TRUE(shown->paint(shown->colour == 0x2080ff ? 0xff8020 : 0x2080ff)); }
  void keepChanging() { shown->keepChanging(); }
  void endSource() { ASSERT_EQ(switchToOnlyMeta1(), 0); }
  void freshSource() {}
  // The portal asks unless it restores an earlier grant.
  bool granted(const std::function<bool()>& answered) {
    if (spinUntil(answered, 3)) return true;
    Desk desk;
    return approveDialog(desk, false) && spinUntil(answered, 15);
  }
  bool wait(const std::function<bool()>& done, double seconds) { return spinUntil(done, seconds); }

  std::optional<ColourWindow> shown;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Mutter, CaptureContract, MutterCapture);

}  // namespace
}  // namespace velto::testing

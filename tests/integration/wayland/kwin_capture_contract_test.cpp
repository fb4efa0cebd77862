// The capture contract on KWin, through KDE's ScreenCast portal, which shares one monitor
// without a dialog: a full-screen window of the test program is what the monitor shows.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "capture_contract.h"
#include "colour_window.h"
#include "fake_platform.h"
#include "main_loop.h"
#include "platform/linux/wayland/portal/portal_screen_capture.h"

namespace velto::testing {
namespace {

class KWinCapture : public ::testing::Test {
 protected:
  // Every case needs frames.
  static const char* gap(CaptureCase) {
    return "headless KWin 5.27 starts the portal's stream but delivers no frame on it";
  }

  void SetUp() override { ASSERT_TRUE(shown.paint(shown.colour)); }
  ScreenCapture& capture() { return screen; }
  Painted painted() { return {0.4, 0.6, shown.colour}; }
  void repaint() { ASSERT_TRUE(shown.paint(shown.colour == 0x2080ff ? 0xff8020 : 0x2080ff)); }
  void keepChanging() { shown.keepChanging(); }
  void endSource() {}
  void freshSource() {}
  bool granted(const std::function<bool()>& answered) { return spinUntil(answered, 30); }
  bool wait(const std::function<bool()>& done, double seconds) {
    return spinUntil(
        [&] {
          main.runPending();
          return done();
        },
        seconds);
  }

  ColourWindow shown;
  fakes::FakeDefaults defaults;
  fakes::FakeMainQueue main;
  native::PortalSessionSlot sessions;
  native::PortalScreenCapture screen{defaults, main, sessions};
};

INSTANTIATE_TYPED_TEST_SUITE_P(KWin, CaptureContract, KWinCapture);

}  // namespace
}  // namespace velto::testing

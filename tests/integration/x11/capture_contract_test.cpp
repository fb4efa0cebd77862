// The capture contract on X11: a private X server of each test, with a patch of colour on it.
#include "capture_contract.h"

#include <gtest/gtest.h>

#include <memory>

#include "capture_support.h"
#include "platform/linux/x11/x11_screen_capture.h"

namespace velto::testing {
namespace {

class X11Capture : public ::testing::Test {
 protected:
  static const char* gap(CaptureCase) { return nullptr; }

  ScreenCapture& capture() { return screen; }
  Painted painted() { return {0.25, 0.4, colour}; }
  void repaint() {
    colour = colour == 0xff2080 ? 0x20c040 : 0xff2080;
    patch.paint(colour);
  }
  void keepChanging() {
    flicker = std::make_unique<Flicker>(server.name(), ColourPatch::Rect{10, 10, 64, 64}, 0.02);
  }
  bool granted(const std::function<bool()>& answered) { return waitUntil(answered, 30); }
  bool wait(const std::function<bool()>& done, double seconds) { return waitUntil(done, seconds); }
  void endSource() { server.kill(); }
  void freshSource() {}

  PrivateXServer server{"1280x720x24"};
  native::X11ScreenCapture screen{server.name()};
  std::uint32_t colour = 0xff2080;
  // Around the painted place, on the 1280×720 screen.
  ColourPatch patch{server.name(), {220, 188, 200, 200}, colour};
  std::unique_ptr<Flicker> flicker;
};

INSTANTIATE_TYPED_TEST_SUITE_P(X11, CaptureContract, X11Capture);

}  // namespace
}  // namespace velto::testing

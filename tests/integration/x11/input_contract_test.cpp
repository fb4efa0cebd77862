// The input contract on X11: XTest input, received by a GTK window of the test program.
#include "input_contract.h"

#include <gtest/gtest.h>

#include <string>

#include "gtk_input_observer.h"
#include "host.h"
#include "input/remote_input.h"
#include "input_target.h"

namespace velto::testing {
namespace {

// Frames of the screen's own size: frame pixels are screen pixels, which GDK's root
// coordinates are on X11.
class X11Input : public ::testing::Test, public GtkInputObserver {
 protected:
  static constexpr bool typesOffTheLayout = true;
  static constexpr double tolerance = 1;
  static const char* gap(InputCase which) {
    return which == InputCase::grant ? "X11 lets every client make input: no grant to take"
                                     : nullptr;
  }

  X11Input() : GtkInputObserver(target) {}
  void SetUp() override { ASSERT_TRUE(target.focused()); }
  void TearDown() override { input.release(); }
  void send(const std::string& command) { input.apply(command, frame); }
  void release() { input.release(); }
  void revoke() {}

  RemoteInput input{linuxPlatform().platform()};
  const Size frame{linuxPlatform().platform().input.mainDisplayBounds().width,
                   linuxPlatform().platform().input.mainDisplayBounds().height};
  // Without a window manager, away from the screen's edges.
  InputTarget target{{.at = GdkRectangle{100, 100, 400, 300}}};
};

INSTANTIATE_TYPED_TEST_SUITE_P(X11, InputContract, X11Input);

}  // namespace
}  // namespace velto::testing

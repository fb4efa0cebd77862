#pragma once

#include "platform/capture.h"

namespace velto::native {

// A way to capture the screen, with the desktop's word on whether this process may use it.
// Main thread.
class CaptureBackend : public ScreenCapture {
 public:
  // Whether a share can start without asking the user.
  virtual bool screenAllowed() = 0;
  // Asks the user to let this process capture the screen, where the desktop asks; nothing
  // where it does not.
  virtual void askForScreen() = 0;
};

}  // namespace velto::native

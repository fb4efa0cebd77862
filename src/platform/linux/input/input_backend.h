#pragma once

#include "platform/input_events.h"

namespace velto::native {

// A way to make input, with the desktop's word on whether this process may use it. Main
// thread.
class InputBackend : public InputEvents {
 public:
  // Whether the desktop lets this process make input now.
  virtual bool inputAllowed() = 0;
  // Asks the user to let it, where the desktop asks; nothing where it does not.
  virtual void askForInput() = 0;
};

}  // namespace velto::native

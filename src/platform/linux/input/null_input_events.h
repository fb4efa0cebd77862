#pragma once

#include "platform/linux/input/input_backend.h"
#include "platform/linux/input/input_steps.h"

namespace velto::native {

// A desktop that offers no way to make input: every event is skipped, and none is allowed.
class NullInputEvents final : public InputBackend {
 public:
  bool inputAllowed() override { return false; }
  void askForInput() override {}
  Rect mainDisplayBounds() override { return {}; }
  std::optional<Point> pointerLocation() override { return std::nullopt; }
  double doubleClickInterval() override { return desktopDoubleClickInterval(); }
  void postMouse(const MouseEvent&) override {}
  void postScroll(std::int32_t, std::int32_t) override {}
  void postKey(const KeyEvent&) override {}
  void cancelPending() override {}
};

}  // namespace velto::native

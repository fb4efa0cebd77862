#pragma once

#include "platform/input_events.h"

namespace velto::native {

// Synthetic input through XTest on GTK's X display.
class XTestInputEvents final : public InputEvents {
 public:
  Rect mainDisplayBounds() override;
  std::optional<Point> pointerLocation() override;
  double doubleClickInterval() override;
  void postMouse(const MouseEvent& event) override;
  void postScroll(std::int32_t vertical, std::int32_t horizontal) override;
  void postKey(const KeyEvent& event) override;
};

// Power actions through logind on the system bus.
class LogindPowerActions final : public PowerActions {
 public:
  void lockScreen() override;
  void restart() override;
  void shutDown() override;
  void logOut() override;
};

}  // namespace velto::native

#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/input_events.h"

typedef struct _XDisplay Display;

namespace velto::native {

class Typist;

// Synthetic input through XTest on GTK's X display; display points are root window pixels.
// Events go out in order; while a character waits for a spare key to settle, the events
// after it wait too, and the main loop sends them.
class XTestInputEvents final : public InputEvents {
 public:
  XTestInputEvents();
  ~XTestInputEvents() override;
  XTestInputEvents(const XTestInputEvents&) = delete;
  XTestInputEvents& operator=(const XTestInputEvents&) = delete;

  Rect mainDisplayBounds() override;
  std::optional<Point> pointerLocation() override;
  double doubleClickInterval() override;
  void postMouse(const MouseEvent& event) override;
  void postScroll(std::int32_t vertical, std::int32_t horizontal) override;
  void postKey(const KeyEvent& event) override;

 private:
  // Sends one event; false when it has to wait.
  using Step = std::function<bool(Display*)>;
  void send(std::deque<Step> steps);
  void drain();
  bool unfinished() const;
  static int tick(void* data);

  std::deque<Step> pending;
  std::unique_ptr<Typist> typist;
  unsigned timer = 0;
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

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/linux/frames/capture_backend.h"
#include "platform/linux/input/input_backend.h"
#include "platform/linux/input/input_steps.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"

typedef struct _GVariant GVariant;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;

namespace velto::native {

// Synthetic input through the RemoteDesktop portal session whose screen is being shared;
// display points are in the extent the compositor reads the stream's pointer positions in. Without
// such a session every event is skipped. Typed text does not depend on what the viewer holds down
// or on the desktop's Caps Lock (as far as the desktop told this client of it). Each call waits for
// the answer of the one before: the desktop portal handles every call in a thread of its own, so
// calls in flight together can reach the compositor out of order (a release before its press leaves
// the key down, repeating).
class PortalInputEvents final : public InputBackend {
 public:
  // `screen` is the capture whose share the portal grants input with, in one dialog.
  PortalInputEvents(PortalSessionSlot& sessions, CaptureBackend& screen);
  ~PortalInputEvents() override;
  PortalInputEvents(const PortalInputEvents&) = delete;
  PortalInputEvents& operator=(const PortalInputEvents&) = delete;

  Rect mainDisplayBounds() override;
  std::optional<Point> pointerLocation() override;
  double doubleClickInterval() override { return desktopDoubleClickInterval(); }
  void postMouse(const MouseEvent& event) override;
  void postScroll(std::int32_t vertical, std::int32_t horizontal) override;
  void postKey(const KeyEvent& event) override;
  void cancelPending() override;
  bool inputAllowed() override;
  void askForInput() override { screen.askForScreen(); }
  // Whether nothing waits to go out and every call has been answered.
  bool idle() const;

  static constexpr std::size_t mostInFlight = 1;

 private:
  struct Flight;
  void send(std::deque<InputStep> steps);
  void drain();
  bool follow();
  void run(const InputStep& step);
  void moveTo(double x, double y);
  void key(unsigned long keysym, bool down);
  void strike(unsigned long keysym, bool press);
  void typeCharacter(unsigned long keysym);
  void endText();
  void button(unsigned long button, bool down);
  void notify(const char* method, GVariant* arguments);
  void releaseHeld();
  void leave(PortalSession& leaving);
  static void sendWaiting(const std::shared_ptr<Flight>& flight);
  static void answered(GObject* source, GAsyncResult* result, void* data);

  PortalSessionSlot& sessions;
  CaptureBackend& screen;
  // The session the held keys and buttons were pressed in, kept until they are let go.
  std::shared_ptr<PortalSession> session;
  InputBacklog pending;
  std::shared_ptr<Flight> flight;
  std::set<unsigned long> heldKeys;
  // While text goes out: the held keys let go for it, to be pressed again after it.
  std::optional<std::vector<unsigned long>> lifted;
  std::set<unsigned long> heldButtons;
  std::optional<Point> pointer;
};

}  // namespace velto::native

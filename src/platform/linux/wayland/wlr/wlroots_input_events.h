#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "platform/linux/input/input_backend.h"
#include "platform/linux/input/input_pacer.h"
#include "platform/linux/input/input_steps.h"
#include "platform/linux/wayland/wlr/virtual_devices.h"
#include "platform/linux/wayland/wlr/virtual_keymap.h"

typedef struct _GdkDisplay GdkDisplay;
struct xkb_state;

namespace velto::native {

// The pixel size of the screen being shared, when one is: it tells which output the viewer
// sees (the wlroots portal places every output at 0,0).
using SharedScreenSize = std::function<std::optional<std::pair<int, int>>()>;

// Synthetic input through a wlroots compositor's virtual pointer and keyboard. Display points
// are logical pixels of the output layout; the main display is the shared output, else the
// primary one.
// Typed characters go out on keys of their own with no modifier in effect, which is put back
// once the text ends; the keymap carries the characters the layout lacks while a text lasts.
// Events go out at the pacer's pace.
class WlrootsInputEvents final : public InputBackend, private InputPacer::Output {
 public:
  WlrootsInputEvents(GdkDisplay* display, std::unique_ptr<VirtualDevices> devices,
                     SharedScreenSize shared = {});
  ~WlrootsInputEvents() override;
  WlrootsInputEvents(const WlrootsInputEvents&) = delete;
  WlrootsInputEvents& operator=(const WlrootsInputEvents&) = delete;

  Rect mainDisplayBounds() override;
  // Wayland tells no client where the pointer is: this is where it was last put from here.
  std::optional<Point> pointerLocation() override { return lastPoint; }
  double doubleClickInterval() override { return desktopDoubleClickInterval(); }
  void postMouse(const MouseEvent& event) override;
  void postScroll(std::int32_t vertical, std::int32_t horizontal) override;
  void postKey(const KeyEvent& event) override;
  void cancelPending() override;
  // The compositor asks no one before it lets a client have virtual devices.
  bool inputAllowed() override { return true; }
  void askForInput() override {}
  // How many events wait to go out.
  std::size_t waiting() const { return pacer.waiting().size(); }

  // Requests the compositor may have yet to handle.
  static constexpr std::size_t mostUnhandled = 512;

 private:
  bool perform(const InputStep& step) override;
  void flush() override;
  bool typing() override { return typingText; }
  void rest() override;
  void send(std::deque<InputStep> steps);
  void button(unsigned evdevCode, bool down);
  void moveTo(double x, double y);
  void pressKey(std::uint32_t keysym, bool down);
  void strike(const VirtualKeymap::Stroke& stroke, bool down, bool keypad);
  void typeCharacter(std::uint32_t keysym);
  void beginText();
  void endText();
  void uploadKeymap();
  void sendModifiers();
  void releaseAll();

  GdkDisplay* display;
  std::unique_ptr<VirtualDevices> devices;
  SharedScreenSize shared;
  VirtualKeymap keymap;
  // The state the compositor holds for this keyboard, as the keys sent here made it.
  xkb_state* state = nullptr;
  InputPacer pacer{*this};
  std::optional<Point> lastPoint;
  // Held down here: evdev key codes and buttons.
  std::set<unsigned> heldKeys;
  std::set<unsigned> heldButtons;
  bool typingText = false;
  // How many of the keymap's bindings the compositor has.
  std::size_t sentBindings = 0;
};

// The wlroots path on GTK's Wayland display, or nothing when the display is not Wayland or
// its compositor offers neither a virtual pointer nor a virtual keyboard.
std::unique_ptr<WlrootsInputEvents> makeWlrootsInput(GdkDisplay* display,
                                                     SharedScreenSize shared = {});

}  // namespace velto::native

#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "platform/linux/input/input_backend.h"
#include "platform/linux/input/input_pacer.h"
#include "platform/linux/input/input_steps.h"

typedef struct _XDisplay Display;

namespace velto::native {

class KeyboardMap;
class TextModifiers;
class Typist;

// Synthetic input through XTest on GTK's X display; display points are root window pixels.
// Events go out at the pacer's pace; while a character waits for a spare key to settle, the
// events after it wait too.
class XTestInputEvents final : public InputBackend, private InputPacer::Output {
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
  void cancelPending() override;
  // Nothing has to be granted on X11: input needs only the XTest extension.
  bool inputAllowed() override;
  void askForInput() override {}
  // How many events wait to go out.
  std::size_t waiting() const { return pacer.waiting().size(); }

 private:
  bool perform(const InputStep& step) override;
  void flush() override;
  bool typing() override;
  void rest() override;
  void send(std::deque<InputStep> steps);
  bool run(Display* display, const InputStep& step);
  bool typeCharacter(Display* display, unsigned long keysym);
  void pressKey(Display* display, unsigned long keysym, bool down);
  void strike(Display* display, unsigned keycode, bool down, unsigned long keysym);
  void holdWithoutRepeat(Display* display, unsigned keycode);
  void letGo(Display* display, unsigned keycode);
  void schedule();
  void scheduleTidy();
  void ensureKeyboard(Display* display);
  static int tidy(void* data);
  static int answered(void* data);
  static int typeText(void* data);

  InputPacer pacer{*this};
  Display* keyboardDisplay = nullptr;
  std::unique_ptr<KeyboardMap> map;
  std::unique_ptr<TextModifiers> text;
  std::unique_ptr<Typist> typist;
  // Keys held down here, by keycode, each with whether its auto-repeat was on before.
  std::map<unsigned, bool> held;
  unsigned tidyTimer = 0;
  // Watches for the focused client's answers, so that a character waiting for one goes out
  // as soon as it came.
  unsigned answerWatch = 0;
  unsigned textIdle = 0;
};

}  // namespace velto::native

#include "platform/linux/x11/xtest_input_events.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/input/input_steps.h"
#include "platform/linux/x11/keyboard_map.h"
#include "platform/linux/x11/text_modifiers.h"
#include "platform/linux/x11/typist.h"

namespace velto::native {

namespace {

Display* xDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

// Asked once per connection: the query is a round trip to the server.
Display* xtestDisplay() {
  static Display* asked = nullptr;
  static bool present = false;
  Display* display = xDisplay();
  if (display != asked) {
    int event = 0, error = 0, major = 0, minor = 0;
    asked = display;
    present = display && XTestQueryExtension(display, &event, &error, &major, &minor);
  }
  return present ? display : nullptr;
}

std::optional<Rect> primaryMonitor(Display* display) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor))
    return std::nullopt;
  if (major < 1 || (major == 1 && minor < 5)) return std::nullopt;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (!monitors) return std::nullopt;
  std::optional<Rect> found;
  if (count > 0) {
    const auto primary =
        std::find_if(monitors, monitors + count, [](const XRRMonitorInfo& m) { return m.primary; });
    const XRRMonitorInfo& chosen = primary != monitors + count ? *primary : monitors[0];
    found = Rect{static_cast<double>(chosen.x), static_cast<double>(chosen.y),
                 static_cast<double>(chosen.width), static_cast<double>(chosen.height)};
  }
  XRRFreeMonitors(monitors);
  return found;
}

int coordinate(double value) {
  return static_cast<int>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

unsigned xButton(unsigned long button) {
  switch (static_cast<MouseButton>(button)) {
    case MouseButton::right:
      return 3;
    case MouseButton::center:
      return 2;
    default:
      return 1;
  }
}

// X wheels are buttons: 4 and 5 move the view up and down, 6 and 7 left and right.
unsigned wheelButton(const InputStep& step) {
  if (step.value == 0) return step.down ? 4 : 5;
  return step.down ? 6 : 7;
}

}  // namespace

XTestInputEvents::XTestInputEvents() = default;

XTestInputEvents::~XTestInputEvents() {
  if (tidyTimer) g_source_remove(tidyTimer);
  if (answerWatch) g_source_remove(answerWatch);
  if (textIdle) g_source_remove(textIdle);
  Display* display = xtestDisplay();
  if (!display || display != keyboardDisplay) return;
  text->end();
  while (!held.empty()) {
    const unsigned code = held.begin()->first;
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    letGo(display, code);
  }
  typist->restoreAll();
  XFlush(display);
}

Rect XTestInputEvents::mainDisplayBounds() {
  Display* display = xDisplay();
  if (!display) return {};
  if (const auto monitor = primaryMonitor(display)) return *monitor;
  const int screen = DefaultScreen(display);
  return {0, 0, static_cast<double>(DisplayWidth(display, screen)),
          static_cast<double>(DisplayHeight(display, screen))};
}

std::optional<Point> XTestInputEvents::pointerLocation() {
  Display* display = xDisplay();
  if (!display) return std::nullopt;
  Window root = 0, child = 0;
  int x = 0, y = 0, windowX = 0, windowY = 0;
  unsigned mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY,
                     &mask))
    return std::nullopt;
  return Point{static_cast<double>(x), static_cast<double>(y)};
}

bool XTestInputEvents::inputAllowed() {
  return xtestDisplay() != nullptr;
}

double XTestInputEvents::doubleClickInterval() {
  return desktopDoubleClickInterval();
}

// X clients count clicks themselves, and the modifiers in `flags` are keys that were pressed
// on their own, so neither the click state nor the flags have anything to add here.
void XTestInputEvents::postMouse(const MouseEvent& event) {
  send(stepsOfMouse(event));
}

void XTestInputEvents::postScroll(std::int32_t vertical, std::int32_t horizontal) {
  send(stepsOfScroll(vertical, horizontal));
}

void XTestInputEvents::postKey(const KeyEvent& event) {
  send(stepsOfKey(event));
}

// What comes next finds input rested, so that it reads the keymap anew.
void XTestInputEvents::cancelPending() {
  pacer.clear();
  if (textIdle) g_source_remove(textIdle);
  textIdle = 0;
  Display* display = xtestDisplay();
  if (!display || display != keyboardDisplay) return;
  text->end();
  XFlush(display);
}

void XTestInputEvents::ensureKeyboard(Display* display) {
  if (display == keyboardDisplay) return;
  if (answerWatch) g_source_remove(answerWatch);
  answerWatch = 0;
  typist.reset();
  text.reset();
  map = std::make_unique<KeyboardMap>(display);
  text = std::make_unique<TextModifiers>(display, *map);
  typist = std::make_unique<Typist>(display, *map);
  if (const int descriptor = typist->answersDescriptor(); descriptor >= 0)
    answerWatch = g_unix_fd_add(
        descriptor, G_IO_IN, [](int, GIOCondition, void* self) { return answered(self); }, this);
  held.clear();
  keyboardDisplay = display;
}

void XTestInputEvents::send(std::deque<InputStep> steps) {
  Display* display = xtestDisplay();
  if (!display || steps.empty()) return;
  ensureKeyboard(display);
  // Read anew once input has rested a turn: another client may have changed it meanwhile.
  const bool rested = pacer.rested();
  const bool text = steps.back().kind == InputStep::Kind::character;
  if (!pacer.add(std::move(steps))) return;
  if (rested) map->invalidate();
  // A text comes a character at a time: it goes out once it is all here, so that the spare
  // keys are bound for many characters at once.
  if (text) {
    if (!textIdle)
      textIdle = g_idle_add_full(G_PRIORITY_DEFAULT, &XTestInputEvents::typeText, this, nullptr);
  } else {
    pacer.drain();
  }
  schedule();
}

int XTestInputEvents::typeText(void* data) {
  auto* self = static_cast<XTestInputEvents*>(data);
  self->textIdle = 0;
  self->pacer.drain();
  self->schedule();
  return G_SOURCE_REMOVE;
}

void XTestInputEvents::schedule() {
  pacer.schedule();
  scheduleTidy();
}

void XTestInputEvents::scheduleTidy() {
  if (!tidyTimer && typist->bound())
    tidyTimer = g_timeout_add_seconds(1, &XTestInputEvents::tidy, this);
}

bool XTestInputEvents::typing() {
  return text->active();
}

void XTestInputEvents::rest() {
  if (Display* display = xtestDisplay(); display == keyboardDisplay && display) {
    text->end();
    XFlush(display);
  }
  scheduleTidy();
}

int XTestInputEvents::tidy(void* data) {
  auto* self = static_cast<XTestInputEvents*>(data);
  Display* display = xtestDisplay();
  if (display && display == self->keyboardDisplay) {
    self->typist->restoreIdle();
    XFlush(display);
  }
  if (display && self->typist->bound()) return G_SOURCE_CONTINUE;
  self->tidyTimer = 0;
  return G_SOURCE_REMOVE;
}

int XTestInputEvents::answered(void* data) {
  auto* self = static_cast<XTestInputEvents*>(data);
  self->typist->readAnswers();
  self->pacer.resume();
  return G_SOURCE_CONTINUE;
}

// Without the display a step has nowhere to go, and is left out.
bool XTestInputEvents::perform(const InputStep& step) {
  Display* display = xtestDisplay();
  return !display || run(display, step);
}

void XTestInputEvents::flush() {
  Display* display = xtestDisplay();
  if (!display) return;
  if (typist) typist->sent();
  XFlush(display);
}

// False when the step has to wait.
bool XTestInputEvents::run(Display* display, const InputStep& step) {
  if (step.kind != InputStep::Kind::character) text->end();
  switch (step.kind) {
    case InputStep::Kind::motion:
      XTestFakeMotionEvent(display, DefaultScreen(display), coordinate(step.x), coordinate(step.y),
                           CurrentTime);
      return true;
    case InputStep::Kind::button:
      XTestFakeButtonEvent(display, xButton(step.value), step.down, CurrentTime);
      return true;
    case InputStep::Kind::wheel:
      XTestFakeButtonEvent(display, wheelButton(step), True, CurrentTime);
      XTestFakeButtonEvent(display, wheelButton(step), False, CurrentTime);
      return true;
    case InputStep::Kind::key:
      pressKey(display, step.value, step.down);
      return true;
    case InputStep::Kind::character:
      return typeCharacter(display, step.value);
  }
  return true;
}

bool XTestInputEvents::typeCharacter(Display* display, unsigned long keysym) {
  const bool begins = !text->active();
  text->begin();
  if (begins) typist->textBegins();
  if (!typist->mayType()) return false;
  const Typist::Found found = typist->find(keysym, text->group(), pacer.waiting());
  if (found.wait) return false;
  // A character no key can type is left out.
  if (!found.stroke) return true;
  if (typist->introduce(text->changes(*found.stroke))) return false;
  text->select(*found.stroke);
  XTestFakeKeyEvent(display, found.stroke->keycode, True, CurrentTime);
  XTestFakeKeyEvent(display, found.stroke->keycode, False, CurrentTime);
  typist->tapped(*found.stroke);
  return true;
}

// The viewer's browser repeats a held key itself, with a press each time; X drops a press of a
// key that is down, so each repeat is sent as a release and a new press. The server's own
// repeat is off while a key is held here, or it would add characters of its own.
void XTestInputEvents::pressKey(Display* display, unsigned long keysym, bool down) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (!code) return;
  if (!down) {
    strike(display, code, false, keysym);
    letGo(display, code);
    return;
  }
  if (held.count(code)) {
    // A held modifier or lock has nothing to repeat, and a lock would toggle.
    if (map->modifiersOf(code)) return;
    strike(display, code, false, keysym);
  } else {
    holdWithoutRepeat(display, code);
  }
  strike(display, code, true, keysym);
}

// Keypad keys mean what the browser said (a digit) whatever NumLock is: the level their keysym
// needs is locked for the one event and unlocked again.
void XTestInputEvents::strike(Display* display, unsigned keycode, bool down, unsigned long keysym) {
  XkbStateRec state{};
  const auto stroke = IsKeypadKey(keysym) ? map->findOn(keycode, keysym) : std::nullopt;
  const bool relock = stroke && XkbGetState(display, XkbUseCoreKbd, &state) == Success &&
                      (state.locked_mods & stroke->levelModifiers) != stroke->modifiers;
  if (relock) XkbLockModifiers(display, XkbUseCoreKbd, stroke->levelModifiers, stroke->modifiers);
  XTestFakeKeyEvent(display, keycode, down, CurrentTime);
  if (relock)
    XkbLockModifiers(display, XkbUseCoreKbd, stroke->levelModifiers,
                     state.locked_mods & stroke->levelModifiers);
}

void XTestInputEvents::holdWithoutRepeat(Display* display, unsigned keycode) {
  XKeyboardState state{};
  XGetKeyboardControl(display, &state);
  const bool repeats = state.auto_repeats[keycode / 8] & (1 << (keycode % 8));
  held[keycode] = repeats;
  if (!repeats) return;
  XKeyboardControl control{};
  control.key = static_cast<int>(keycode);
  control.auto_repeat_mode = AutoRepeatModeOff;
  XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
}

void XTestInputEvents::letGo(Display* display, unsigned keycode) {
  const auto entry = held.find(keycode);
  if (entry == held.end()) return;
  if (entry->second) {
    XKeyboardControl control{};
    control.key = static_cast<int>(keycode);
    control.auto_repeat_mode = AutoRepeatModeOn;
    XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
  }
  held.erase(entry);
}

}  // namespace velto::native

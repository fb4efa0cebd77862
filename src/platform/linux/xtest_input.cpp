#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "platform/linux/input_events.h"
#include "platform/linux/key_translation.h"
#include "platform/linux/keyboard_map.h"
#include "platform/linux/text_modifiers.h"
#include "platform/linux/typist.h"

namespace velto::native {

namespace {

constexpr std::int64_t linesPerClick = 3;
// Bounds one command, so that a huge amount cannot flood the X server.
constexpr std::int64_t mostClicks = 100;
constexpr double gtkDoubleClickSeconds = 0.4;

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

unsigned xButton(MouseButton button) {
  switch (button) {
    case MouseButton::right:
      return 3;
    case MouseButton::center:
      return 2;
    default:
      return 1;
  }
}

std::optional<bool> pressOf(MouseEventType type) {
  switch (type) {
    case MouseEventType::leftMouseDown:
    case MouseEventType::rightMouseDown:
    case MouseEventType::otherMouseDown:
      return true;
    case MouseEventType::leftMouseUp:
    case MouseEventType::rightMouseUp:
    case MouseEventType::otherMouseUp:
      return false;
    default:
      return std::nullopt;
  }
}

std::int64_t clicks(std::int32_t lines) {
  if (lines == 0) return 0;
  const std::int64_t magnitude = std::abs(std::int64_t{lines});
  return std::clamp((magnitude + linesPerClick / 2) / linesPerClick, std::int64_t{1}, mostClicks);
}

}  // namespace

XTestInputEvents::XTestInputEvents() = default;

XTestInputEvents::~XTestInputEvents() {
  if (timer) g_source_remove(timer);
  if (tidyTimer) g_source_remove(tidyTimer);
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

double XTestInputEvents::doubleClickInterval() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return gtkDoubleClickSeconds;
  int milliseconds = 0;
  g_object_get(settings, "gtk-double-click-time", &milliseconds, nullptr);
  return milliseconds / 1000.0;
}

// X clients count clicks themselves, and the modifiers in `flags` are keys that were pressed
// on their own, so neither the click state nor the flags have anything to add here.
void XTestInputEvents::postMouse(const MouseEvent& event) {
  std::deque<Step> steps{
      {Step::Kind::motion, false, coordinate(event.location.x), coordinate(event.location.y)}};
  if (const auto press = pressOf(event.type))
    steps.push_back({Step::Kind::button, *press, 0, 0, xButton(event.button)});
  send(std::move(steps));
}

// X wheels are buttons: 4 and 5 move the view up and down, 6 and 7 left and right.
void XTestInputEvents::postScroll(std::int32_t vertical, std::int32_t horizontal) {
  std::deque<Step> steps;
  const auto add = [&steps](std::int32_t lines, unsigned forward, unsigned backward) {
    for (std::int64_t i = clicks(lines); i > 0; --i)
      steps.push_back({Step::Kind::wheel, true, 0, 0, lines > 0 ? forward : backward});
  };
  add(vertical, 4, 5);
  add(horizontal, 6, 7);
  send(std::move(steps));
}

void XTestInputEvents::postKey(const KeyEvent& event) {
  if (event.text) {
    // The text goes in with the press; its release has nothing left to do.
    if (!event.down) return;
    std::deque<Step> steps;
    for (const unsigned long keysym : keysymsOfText(*event.text))
      steps.push_back({Step::Kind::character, true, 0, 0, keysym});
    send(std::move(steps));
    return;
  }
  const unsigned long keysym = keysymOfVirtualKey(event.virtualKey);
  if (keysym != NoSymbol) send({{Step::Kind::key, event.down, 0, 0, keysym}});
}

void XTestInputEvents::cancelPending() {
  pending.clear();
  dropping = false;
  budget = stepsPerTurn;
  Display* display = xtestDisplay();
  if (!display || display != keyboardDisplay) return;
  text->end();
  XFlush(display);
}

void XTestInputEvents::ensureKeyboard(Display* display) {
  if (display == keyboardDisplay) return;
  typist.reset();
  text.reset();
  map = std::make_unique<KeyboardMap>(display);
  text = std::make_unique<TextModifiers>(display, *map);
  typist = std::make_unique<Typist>(display, *map);
  held.clear();
  keyboardDisplay = display;
}

// A release always gets in, or a key could stay down for good.
void XTestInputEvents::send(std::deque<Step> steps) {
  Display* display = xtestDisplay();
  if (!display || steps.empty()) return;
  ensureKeyboard(display);
  const bool releases = std::any_of(steps.begin(), steps.end(), [](const Step& step) {
    return (step.kind == Step::Kind::key || step.kind == Step::Kind::button) && !step.down;
  });
  if (!releases && pending.size() + steps.size() > mostWaiting) {
    if (!dropping)
      g_message("remote input: %zu events wait already, commands are dropped until they are out",
                pending.size());
    dropping = true;
    return;
  }
  // Read anew once input has rested a turn: another client may have changed it meanwhile.
  if (!timer) map->invalidate();
  pending.insert(pending.end(), std::make_move_iterator(steps.begin()),
                 std::make_move_iterator(steps.end()));
  drain();
  schedule();
}

void XTestInputEvents::schedule() {
  if (!timer && (!pending.empty() || budget < stepsPerTurn || text->active()))
    timer = g_timeout_add(turnMs, &XTestInputEvents::tick, this);
  if (!tidyTimer && typist->bound())
    tidyTimer = g_timeout_add_seconds(1, &XTestInputEvents::tidy, this);
}

// A text ends when its last character has gone out and a turn passed without another one.
int XTestInputEvents::tick(void* data) {
  auto* self = static_cast<XTestInputEvents*>(data);
  self->budget = stepsPerTurn;
  self->drain();
  if (!self->pending.empty()) return G_SOURCE_CONTINUE;
  if (Display* display = xtestDisplay(); display == self->keyboardDisplay && display) {
    self->text->end();
    XFlush(display);
  }
  self->timer = 0;
  self->schedule();
  return G_SOURCE_REMOVE;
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

void XTestInputEvents::drain() {
  Display* display = xtestDisplay();
  if (!display) {
    pending.clear();
    return;
  }
  while (!pending.empty() && budget > 0 && run(display, pending.front())) {
    pending.pop_front();
    --budget;
  }
  if (pending.empty()) dropping = false;
  XFlush(display);
}

// False when the step has to wait.
bool XTestInputEvents::run(Display* display, const Step& step) {
  if (step.kind != Step::Kind::character) text->end();
  switch (step.kind) {
    case Step::Kind::motion:
      XTestFakeMotionEvent(display, DefaultScreen(display), step.x, step.y, CurrentTime);
      return true;
    case Step::Kind::button:
      XTestFakeButtonEvent(display, static_cast<unsigned>(step.value), step.down, CurrentTime);
      return true;
    case Step::Kind::wheel:
      XTestFakeButtonEvent(display, static_cast<unsigned>(step.value), True, CurrentTime);
      XTestFakeButtonEvent(display, static_cast<unsigned>(step.value), False, CurrentTime);
      return true;
    case Step::Kind::key:
      pressKey(display, step.value, step.down);
      return true;
    case Step::Kind::character:
      return typeCharacter(display, step.value);
  }
  return true;
}

bool XTestInputEvents::typeCharacter(Display* display, unsigned long keysym) {
  text->begin();
  const Typist::Found found = typist->find(keysym, text->group());
  if (found.wait) return false;
  // A character no key can type is left out.
  if (!found.stroke) return true;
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

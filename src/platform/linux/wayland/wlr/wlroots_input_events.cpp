#include "platform/linux/wayland/wlr/wlroots_input_events.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>

namespace velto::native {

namespace {

constexpr unsigned evdevOffset = 8;

GdkRectangle geometryOf(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  return area;
}

GdkMonitor* mainMonitor(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return primary ? primary : gdk_display_get_monitor(display, 0);
}

// The first output whose pixels are `size`; else, as a fractional scale reaches GTK rounded up,
// the first of that shape.
GdkMonitor* monitorOfSize(GdkDisplay* display, std::pair<int, int> size) {
  GdkMonitor* shaped = nullptr;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const GdkRectangle area = geometryOf(monitor);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    if (area.width * scale == size.first && area.height * scale == size.second) return monitor;
    if (!shaped && area.width > 0 && size.second > 0 &&
        std::abs(area.height * size.first / static_cast<double>(area.width) - size.second) < 1.5)
      shaped = monitor;
  }
  return shaped;
}

// The bounding box of every output: what absolute motion spans.
GdkRectangle layoutOf(GdkDisplay* display) {
  GdkRectangle box{};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    const GdkRectangle area = geometryOf(gdk_display_get_monitor(display, i));
    if (i == 0) box = area;
    gdk_rectangle_union(&box, &area, &box);
  }
  return box;
}

unsigned evdevButton(unsigned long button) {
  switch (static_cast<MouseButton>(button)) {
    case MouseButton::right:
      return BTN_RIGHT;
    case MouseButton::center:
      return BTN_MIDDLE;
    default:
      return BTN_LEFT;
  }
}

int coordinate(double value) {
  return static_cast<int>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

bool isKeypad(std::uint32_t keysym) {
  return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

bool isModifier(std::uint32_t keysym) {
  return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R) || keysym == XKB_KEY_Num_Lock;
}

}  // namespace

WlrootsInputEvents::WlrootsInputEvents(GdkDisplay* display, std::unique_ptr<VirtualDevices> devices,
                                       SharedScreenSize shared)
    : display(display), devices(std::move(devices)), shared(std::move(shared)) {
  if (keymap.valid()) state = xkb_state_new(keymap.base());
  // The compositor refuses keys and modifiers on a keyboard without a keymap.
  if (state && this->devices->hasKeyboard()) this->devices->setKeymap(keymap.text());
  this->devices->flush();
}

WlrootsInputEvents::~WlrootsInputEvents() {
  endText();
  releaseAll();
  devices->flush();
  xkb_state_unref(state);
}

Rect WlrootsInputEvents::mainDisplayBounds() {
  const auto size = shared ? shared() : std::nullopt;
  GdkMonitor* monitor = size ? monitorOfSize(display, *size) : nullptr;
  if (!monitor) monitor = mainMonitor(display);
  if (!monitor) return {};
  const GdkRectangle area = geometryOf(monitor);
  return {static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
          static_cast<double>(area.height)};
}

void WlrootsInputEvents::postMouse(const MouseEvent& event) {
  send(stepsOfMouse(event));
}

void WlrootsInputEvents::postScroll(std::int32_t vertical, std::int32_t horizontal) {
  send(stepsOfScroll(vertical, horizontal));
}

void WlrootsInputEvents::postKey(const KeyEvent& event) {
  send(stepsOfKey(event));
}

void WlrootsInputEvents::cancelPending() {
  pacer.clear();
  endText();
  devices->flush();
}

void WlrootsInputEvents::send(std::deque<InputStep> steps) {
  if (steps.empty() || !pacer.add(std::move(steps))) return;
  pacer.drain();
  pacer.schedule();
}

void WlrootsInputEvents::flush() {
  devices->flush();
}

void WlrootsInputEvents::rest() {
  endText();
  devices->flush();
}

// The clients count clicks themselves, and the modifiers in flags are keys pressed on their
// own, so mouse events carry neither. The compositor may handle requests slower than they are
// written (a keymap is compiled anew for each), and GTK ends the process when the
// connection's buffer is full: a step waits until it has caught up.
bool WlrootsInputEvents::perform(const InputStep& step) {
  if (devices->unhandled() >= mostUnhandled) return false;
  if (step.kind != InputStep::Kind::character) endText();
  switch (step.kind) {
    case InputStep::Kind::motion:
      moveTo(step.x, step.y);
      break;
    case InputStep::Kind::button:
      button(evdevButton(step.value), step.down);
      break;
    case InputStep::Kind::wheel:
      // Content moving down or right is the wheel turning up or left: negative on Wayland.
      devices->wheel(static_cast<std::uint32_t>(step.value), step.down ? -1 : 1);
      break;
    case InputStep::Kind::key:
      pressKey(static_cast<std::uint32_t>(step.value), step.down);
      break;
    case InputStep::Kind::character:
      typeCharacter(static_cast<std::uint32_t>(step.value));
      break;
  }
  return true;
}

void WlrootsInputEvents::button(unsigned evdevCode, bool down) {
  if (down) {
    heldButtons.insert(evdevCode);
  } else if (!heldButtons.erase(evdevCode)) {
    // A button that is not down here has nothing to let go.
    return;
  }
  devices->button(evdevCode, down);
}

void WlrootsInputEvents::moveTo(double x, double y) {
  const GdkRectangle layout = layoutOf(display);
  if (layout.width <= 0 || layout.height <= 0) return;
  const int fromLeft = std::clamp(coordinate(x) - layout.x, 0, layout.width - 1);
  const int fromTop = std::clamp(coordinate(y) - layout.y, 0, layout.height - 1);
  devices->moveTo(static_cast<std::uint32_t>(fromLeft), static_cast<std::uint32_t>(fromTop),
                  static_cast<std::uint32_t>(layout.width),
                  static_cast<std::uint32_t>(layout.height));
  lastPoint =
      Point{static_cast<double>(layout.x + fromLeft), static_cast<double>(layout.y + fromTop)};
}

// The viewer's browser repeats a held key itself, with a press each time: each repeat goes
// out as a release and a new press, as a key that is down cannot be pressed again.
void WlrootsInputEvents::pressKey(std::uint32_t keysym, bool down) {
  const auto stroke = keymap.find(keysym);
  if (!stroke || !state) return;
  const unsigned code = stroke->keycode - evdevOffset;
  if (!down) {
    if (heldKeys.erase(code)) strike(*stroke, false, isKeypad(keysym));
    return;
  }
  if (heldKeys.count(code)) {
    // A held modifier or lock has nothing to repeat, and a lock would toggle.
    if (isModifier(keysym)) return;
    strike(*stroke, false, isKeypad(keysym));
  }
  heldKeys.insert(code);
  strike(*stroke, true, isKeypad(keysym));
}

// Keypad keys mean what the browser said (a digit) whatever NumLock is: the level their keysym
// needs is locked for the one event and unlocked again.
void WlrootsInputEvents::strike(const VirtualKeymap::Stroke& stroke, bool down, bool keypad) {
  const std::uint32_t effective = xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE);
  const bool relock = keypad && (effective & stroke.levelModifiers) != stroke.modifiers;
  if (relock) {
    const std::uint32_t others = ~stroke.levelModifiers;
    devices->modifiers(
        xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED) & others,
        xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED) & others,
        (xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED) & others) | stroke.modifiers,
        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
  }
  devices->key(stroke.keycode - evdevOffset, down);
  const bool changed =
      xkb_state_update_key(state, stroke.keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP) != 0;
  if (changed || relock) sendModifiers();
}

void WlrootsInputEvents::typeCharacter(std::uint32_t keysym) {
  if (!devices->hasKeyboard() || !state) return;
  beginText();
  auto code = keymap.plainKey(keysym);
  if (!code) {
    // Every spare key is bound: the taps so far reach clients before the keymap that follows.
    keymap.unbindAll();
    sentBindings = 0;
    code = keymap.plainKey(keysym);
  }
  // A character no key can carry is left out.
  if (!code) return;
  if (keymap.bindings() > sentBindings) uploadKeymap();
  devices->key(*code - evdevOffset, true);
  devices->key(*code - evdevOffset, false);
}

// Typed text must not depend on the modifiers in effect: none is for the text's length.
void WlrootsInputEvents::beginText() {
  if (typingText) return;
  typingText = true;
  devices->modifiers(0, 0, 0, 0);
}

void WlrootsInputEvents::endText() {
  if (!typingText) return;
  typingText = false;
  if (keymap.hasBindings()) {
    keymap.unbindAll();
    if (sentBindings) uploadKeymap();
  }
  sendModifiers();
}

// A new keymap starts the compositor's keyboard state afresh. The compositor tells clients the
// state it made of the held keys before the keymap, which they start afresh too, and then only
// a state that differs: no modifiers first, so that the held ones reach them again.
void WlrootsInputEvents::uploadKeymap() {
  devices->setKeymap(keymap.text());
  sentBindings = keymap.bindings();
  devices->modifiers(0, 0, 0, 0);
  if (!typingText) sendModifiers();
}

void WlrootsInputEvents::sendModifiers() {
  if (!state) return;
  devices->modifiers(xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                     xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                     xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                     xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
}

void WlrootsInputEvents::releaseAll() {
  for (const unsigned code : heldKeys) {
    devices->key(code, false);
    if (state) xkb_state_update_key(state, code + evdevOffset, XKB_KEY_UP);
  }
  heldKeys.clear();
  for (const unsigned button : heldButtons) devices->button(button, false);
  heldButtons.clear();
  if (devices->hasKeyboard()) sendModifiers();
}

std::unique_ptr<WlrootsInputEvents> makeWlrootsInput(GdkDisplay* display, SharedScreenSize shared) {
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
  auto devices = VirtualDevices::open(gdk_wayland_display_get_wl_display(display),
                                      gdk_display_get_name(display));
  if (!devices) return nullptr;
  return std::make_unique<WlrootsInputEvents>(display, std::move(devices), std::move(shared));
}

}  // namespace velto::native

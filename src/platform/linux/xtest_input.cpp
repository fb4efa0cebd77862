#include <X11/Xlib.h>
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
#include "platform/linux/typist.h"

namespace velto::native {

namespace {

constexpr std::int64_t linesPerClick = 3;
// Bounds one command, so that a huge amount cannot flood the X server.
constexpr std::int64_t mostClicks = 100;
constexpr unsigned pollMs = 50;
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

// X wheels are buttons: 4 and 5 move the view up and down, 6 and 7 left and right.
void addClicks(std::deque<std::function<bool(Display*)>>& steps, std::int32_t lines,
               unsigned forward, unsigned backward) {
  const unsigned button = lines > 0 ? forward : backward;
  for (std::int64_t i = clicks(lines); i > 0; --i) {
    steps.push_back([button](Display* display) {
      XTestFakeButtonEvent(display, button, True, CurrentTime);
      XTestFakeButtonEvent(display, button, False, CurrentTime);
      return true;
    });
  }
}

}  // namespace

XTestInputEvents::XTestInputEvents() = default;

XTestInputEvents::~XTestInputEvents() {
  if (timer) g_source_remove(timer);
  if (Display* display = xtestDisplay(); display && typist) {
    typist->restoreAll();
    XFlush(display);
  }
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
  const int x = coordinate(event.location.x), y = coordinate(event.location.y);
  std::deque<Step> steps{[x, y](Display* display) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    return true;
  }};
  if (const auto press = pressOf(event.type)) {
    steps.push_back([button = xButton(event.button), down = *press](Display* display) {
      XTestFakeButtonEvent(display, button, down, CurrentTime);
      return true;
    });
  }
  send(std::move(steps));
}

void XTestInputEvents::postScroll(std::int32_t vertical, std::int32_t horizontal) {
  std::deque<Step> steps;
  addClicks(steps, vertical, 4, 5);
  addClicks(steps, horizontal, 6, 7);
  send(std::move(steps));
}

void XTestInputEvents::postKey(const KeyEvent& event) {
  if (event.text) {
    // The text goes in with the press; its release has nothing left to do.
    if (!event.down) return;
    std::deque<Step> steps;
    for (const unsigned long keysym : keysymsOfText(*event.text))
      steps.push_back([this, keysym](Display*) { return typist->tap(keysym); });
    send(std::move(steps));
    return;
  }
  const unsigned long keysym = keysymOfVirtualKey(event.virtualKey);
  if (keysym == NoSymbol) return;
  send({[keysym, down = event.down](Display* display) {
    if (const KeyCode code = XKeysymToKeycode(display, keysym))
      XTestFakeKeyEvent(display, code, down, CurrentTime);
    return true;
  }});
}

void XTestInputEvents::send(std::deque<Step> steps) {
  Display* display = xtestDisplay();
  if (!display) return;
  if (!typist) typist = std::make_unique<Typist>(display);
  pending.insert(pending.end(), std::make_move_iterator(steps.begin()),
                 std::make_move_iterator(steps.end()));
  drain();
  if (!timer && unfinished()) timer = g_timeout_add(pollMs, &XTestInputEvents::tick, this);
}

bool XTestInputEvents::unfinished() const {
  return !pending.empty() || typist->bound();
}

// Sends what waited and gives back the spare keys that have settled, until nothing is left.
int XTestInputEvents::tick(void* data) {
  auto* self = static_cast<XTestInputEvents*>(data);
  self->drain();
  if (Display* display = xtestDisplay(); display && self->pending.empty()) {
    self->typist->restoreSettled();
    XFlush(display);
  }
  if (self->unfinished()) return G_SOURCE_CONTINUE;
  self->timer = 0;
  return G_SOURCE_REMOVE;
}

void XTestInputEvents::drain() {
  Display* display = xtestDisplay();
  if (!display) {
    pending.clear();
    return;
  }
  while (!pending.empty() && pending.front()(display)) pending.pop_front();
  XFlush(display);
}

}  // namespace velto::native

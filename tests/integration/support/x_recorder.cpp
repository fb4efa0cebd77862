/*
 * Opens a separate X connection with a window that bypasses the window manager, and turns the
 * events it gets into plain records. Once the window is mapped, read() takes events off the queue:
 * it counts keymap changes, answers pings and appends the rest to `events` through record().
 * waitFor() alternates between read() and sleeping on the connection, while of() only filters what
 * is already recorded, so it needs one of those two to run first.
 */
#include "x_recorder.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace velto::testing {

namespace {

Display* open(bool coreOnly) {
  if (!coreOnly) return XOpenDisplay(nullptr);
  XkbIgnoreExtension(True);
  Display* display = XOpenDisplay(nullptr);
  // The setting holds for the whole process, so it is put back to let later connections use XKB
  // again.
  XkbIgnoreExtension(False);
  return display;
}

}  // namespace

XRecorder::XRecorder(int x, int y, int width, int height, bool coreOnly) : display(open(coreOnly)) {
  // Keymap changes reach an XKB client as XKB events, once it asked for them.
  if (!coreOnly && XkbQueryExtension(display, nullptr, &xkbEvents, nullptr, nullptr, nullptr))
    XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
  else
    xkbEvents = -1;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                          KeyReleaseMask | StructureNotifyMask;
  id = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                     CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(display, id);
  XEvent event;
  // The X server refuses the focus to a window that is not viewable yet, so focus() has to come
  // after MapNotify.
  do XWindowEvent(display, id, StructureNotifyMask, &event);
  while (event.type != MapNotify);
  focus();
}

XRecorder::~XRecorder() {
  XCloseDisplay(display);
}

void XRecorder::focus() {
  XRaiseWindow(display, id);
  XSetInputFocus(display, id, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

void XRecorder::answerPings() {
  protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  ping = XInternAtom(display, "_NET_WM_PING", False);
  Atom atom = ping;
  XSetWMProtocols(display, id, &atom, 1);
  XSync(display, False);
}

XRecorder::Event XRecorder::record(void* data) {
  const XEvent& event = *static_cast<XEvent*>(data);
  Event recorded{.type = event.type};
  if (event.type == MotionNotify) {
    recorded.x = event.xmotion.x;
    recorded.y = event.xmotion.y;
  } else if (event.type == ButtonPress || event.type == ButtonRelease) {
    recorded.x = event.xbutton.x;
    recorded.y = event.xbutton.y;
    recorded.button = event.xbutton.button;
  } else if (event.type == KeyPress || event.type == KeyRelease) {
    recorded.keycode = event.xkey.keycode;
    // Asked now: the map may change again soon after.
    int perKeycode = 0;
    KeySym* keysyms =
        XGetKeyboardMapping(display, static_cast<KeyCode>(event.xkey.keycode), 1, &perKeycode);
    if (keysyms) {
      // The group is in bits 13 and 14 of the state; the core map has two columns per group.
      const int group = (event.xkey.state >> 13) & 1;
      // With state 0x2001 (second group and Shift) and four keysyms per keycode, the column is 2
      // and index 3 is taken. With only two keysyms the second group does not exist, so column 0
      // is used and Shift picks index 1.
      const int column = group * 2 < perKeycode ? group * 2 : 0;
      const bool shifted = (event.xkey.state & ShiftMask) && perKeycode > column + 1 &&
                           keysyms[column + 1] != NoSymbol;
      recorded.keysym = keysyms[column + (shifted ? 1 : 0)];
      XFree(keysyms);
    }
  }
  return recorded;
}

void XRecorder::read() {
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      ++mappingChanges;
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type == xkbEvents && reinterpret_cast<XkbAnyEvent&>(event).xkb_type == XkbMapNotify) {
      ++mappingChanges;
      continue;
    }
    // `ping` is 0 until answerPings() has run, so before that a client message is recorded like
    // other events.
    if (event.type == ClientMessage && ping && event.xclient.message_type == protocols &&
        static_cast<Atom>(event.xclient.data.l[0]) == ping) {
      // The reply is the same message, sent on to the root window, where the window manager
      // listens for it.
      event.xclient.window = DefaultRootWindow(display);
      XSendEvent(display, event.xclient.window, False,
                 SubstructureNotifyMask | SubstructureRedirectMask, &event);
      XFlush(display);
      continue;
    }
    events.push_back(record(&event));
  }
}

bool XRecorder::waitFor(int type, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Events recorded before the call do not count, even those of the right type: the search starts
  // at this index.
  std::size_t seen = events.size();
  while (true) {
    read();
    if (std::any_of(events.begin() + static_cast<long>(seen), events.end(),
                    [type](const Event& e) { return e.type == type; }))
      return true;
    seen = events.size();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // read() has emptied Xlib's own queue by now. Polling with events still held there could sleep
    // although they had already arrived.
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    poll(&descriptor, 1, static_cast<int>(left.count()));
  }
}

std::vector<XRecorder::Event> XRecorder::of(int type) const {
  std::vector<Event> found;
  std::copy_if(events.begin(), events.end(), std::back_inserter(found),
               [type](const Event& e) { return e.type == type; });
  return found;
}

}  // namespace velto::testing

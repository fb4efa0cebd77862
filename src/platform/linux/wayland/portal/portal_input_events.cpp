#include "platform/linux/wayland/portal/portal_input_events.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gio/gio.h>

#include <algorithm>

#include "platform/linux/wayland/portal/portal_names.h"
#include "platform/linux/wayland/portal/stream_pointer_space.h"

namespace velto::native {

namespace {

constexpr const char* remoteDesktop = "org.freedesktop.portal.RemoteDesktop";

// Linux input event codes.
constexpr std::int32_t leftButton = 0x110;
constexpr std::int32_t rightButton = 0x111;
constexpr std::int32_t middleButton = 0x112;

std::int32_t evdevButton(unsigned long button) {
  switch (static_cast<MouseButton>(button)) {
    case MouseButton::right:
      return rightButton;
    case MouseButton::center:
      return middleButton;
    default:
      return leftButton;
  }
}

GVariant* noOptions() {
  return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
}

std::uint32_t devicesOf(const InputStep& step) {
  switch (step.kind) {
    case InputStep::Kind::key:
    case InputStep::Kind::character:
      return PortalSession::keyboard;
    default:
      return PortalSession::pointer;
  }
}

// The keys that change what a character key types while held: not the locks, which a release
// does not undo.
bool liftedForText(unsigned long keysym) {
  if (keysym == XK_Caps_Lock || keysym == XK_Shift_Lock) return false;
  return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_ISO_Level3_Shift ||
         keysym == XK_ISO_Level5_Shift || keysym == XK_Mode_switch;
}

// The desktop's Caps Lock as it last told this client: it tells the focused client of every
// change and any client of the state when it gets the focus.
bool capsLocked() {
  GdkDisplay* display = gdk_display_get_default();
  return display && gdk_keymap_get_caps_lock_state(gdk_keymap_get_for_display(display));
}

// What to send for `keysym` to arrive as written: the compositor types a letter with the key
// and level that carry it, and Caps Lock then turns its case.
unsigned long keysymToType(unsigned long keysym) {
  if (!capsLocked()) return keysym;
  guint lower = 0, upper = 0;
  gdk_keyval_convert_case(static_cast<guint>(keysym), &lower, &upper);
  if (lower == upper) return keysym;
  return keysym == lower ? upper : lower;
}

// Mutter types a keypad digit's keysym with the keypad key and Shift, which gives the key's
// other meaning (End for 1) whatever Num Lock is: a keypad digit goes out as the digit.
unsigned long keysymToSend(unsigned long keysym) {
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return XK_0 + (keysym - XK_KP_0);
  return keysym;
}

std::vector<OutputExtent> outputs() {
  std::vector<OutputExtent> found;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    found.push_back({{area.width, area.height}, gdk_monitor_get_scale_factor(monitor)});
  }
  return found;
}

}  // namespace

// The calls waiting for the one in flight to be answered, and what its answer comes back
// to; it outlives its owner until the last of them, a release at the end among them, is out.
struct PortalInputEvents::Flight {
  struct Call {
    GDBusConnection* connection;
    const char* method;
    GVariant* arguments;
  };
  PortalInputEvents* owner;
  std::size_t unanswered = 0;
  std::deque<Call> waiting;
};

PortalInputEvents::PortalInputEvents(PortalSessionSlot& sessions, CaptureBackend& screen)
    : sessions(sessions), screen(screen), flight(std::make_shared<Flight>(Flight{this, 0, {}})) {
  sessions.watch([this](PortalSession& leaving) { leave(leaving); });
}

PortalInputEvents::~PortalInputEvents() {
  sessions.watch({});
  releaseHeld();
  flight->owner = nullptr;
}

Rect PortalInputEvents::mainDisplayBounds() {
  const auto current = sessions.current();
  if (!current) return {};
  const auto& stream = current->stream();
  const auto [videoWidth, videoHeight] = current->videoSize();
  const PixelExtent extent =
      streamPointerExtent(streamPointerSpace(g_getenv("XDG_CURRENT_DESKTOP")),
                          {stream.width, stream.height}, {videoWidth, videoHeight}, outputs());
  return {0, 0, static_cast<double>(extent.width), static_cast<double>(extent.height)};
}

// A Wayland client cannot learn where the pointer is: this is where it was last moved to.
std::optional<Point> PortalInputEvents::pointerLocation() {
  return pointer;
}

// Where the pointer goes is known when the move is queued, before it is out.
void PortalInputEvents::postMouse(const MouseEvent& event) {
  send(stepsOfMouse(event));
  if (session) pointer = event.location;
}

void PortalInputEvents::postScroll(std::int32_t vertical, std::int32_t horizontal) {
  send(stepsOfScroll(vertical, horizontal));
}

void PortalInputEvents::postKey(const KeyEvent& event) {
  send(stepsOfKey(event));
}

// What is in flight has reached the bus already; the rest is dropped and what is held down
// goes up at once.
void PortalInputEvents::cancelPending() {
  pending.clear();
  releaseHeld();
  follow();
}

// A running share whose grant left out the pointer ("remote interaction" off) takes none.
bool PortalInputEvents::inputAllowed() {
  const auto session = sessions.current();
  return !session || session->kind() != PortalSession::Kind::remoteDesktop ||
         (session->devices() & PortalSession::pointer) != 0;
}

bool PortalInputEvents::idle() const {
  return pending.empty() && flight->unanswered == 0 && flight->waiting.empty();
}

void PortalInputEvents::send(std::deque<InputStep> steps) {
  if (steps.empty() || !follow()) return;
  if (pending.add(std::move(steps))) drain();
}

// Moves on to the session being shared now, letting go in the old one first. False when
// there is none.
bool PortalInputEvents::follow() {
  const auto current = sessions.current();
  if (current != session) {
    releaseHeld();
    session = current;
  }
  if (!session) pending.clear();
  return session != nullptr;
}

void PortalInputEvents::leave(PortalSession& leaving) {
  if (session.get() != &leaving) return;
  pending.clear();
  releaseHeld();
  session.reset();
}

void PortalInputEvents::drain() {
  while (!pending.empty() && flight->waiting.empty() && flight->unanswered < mostInFlight &&
         session) {
    const InputStep step = pending.front();
    pending.pop();
    // An event of a device the user did not grant cannot be made.
    if (session->devices() & devicesOf(step)) run(step);
  }
  if (pending.empty() && lifted && session) endText();
}

void PortalInputEvents::run(const InputStep& step) {
  if (lifted && step.kind != InputStep::Kind::character) endText();
  switch (step.kind) {
    case InputStep::Kind::motion:
      return moveTo(step.x, step.y);
    case InputStep::Kind::button:
      return button(step.value, step.down);
    case InputStep::Kind::wheel:
      // A positive discrete step scrolls down or right, which moves the content the other way.
      notify("NotifyPointerAxisDiscrete",
             g_variant_new("(o@a{sv}ui)", session->handle().c_str(), noOptions(),
                           static_cast<guint32>(step.value), step.down ? -1 : 1));
      return;
    case InputStep::Kind::key:
      return key(step.value, step.down);
    case InputStep::Kind::character:
      return typeCharacter(step.value);
  }
}

// The portal refuses a position past the stream size it told, while mutter with fractional
// scaling reads positions in the stream's larger video pixels: the way past that edge goes as
// relative motion, which mutter reads in logical pixels, the portal's unit.
void PortalInputEvents::moveTo(double x, double y) {
  const auto& stream = session->stream();
  const double inX = std::min(x, stream.width - 1.0);
  const double inY = std::min(y, stream.height - 1.0);
  notify("NotifyPointerMotionAbsolute", g_variant_new("(o@a{sv}udd)", session->handle().c_str(),
                                                      noOptions(), stream.node, inX, inY));
  if (inX == x && inY == y) return;
  const auto [videoWidth, videoHeight] = session->videoSize();
  if (videoWidth <= 0 || videoHeight <= 0) return;
  notify("NotifyPointerMotion", g_variant_new("(o@a{sv}dd)", session->handle().c_str(), noOptions(),
                                              (x - inX) * stream.width / videoWidth,
                                              (y - inY) * stream.height / videoHeight));
}

// The first character of a text lets go of the held keys that would change it.
void PortalInputEvents::typeCharacter(unsigned long keysym) {
  if (!lifted) {
    lifted.emplace();
    for (const unsigned long held : heldKeys)
      if (liftedForText(held)) {
        strike(held, false);
        lifted->push_back(held);
      }
  }
  const unsigned long typed = keysymToType(keysym);
  strike(typed, true);
  strike(typed, false);
}

void PortalInputEvents::endText() {
  for (const unsigned long held : *lifted) strike(held, true);
  lifted.reset();
}

void PortalInputEvents::strike(unsigned long keysym, bool press) {
  notify("NotifyKeyboardKeysym",
         g_variant_new("(o@a{sv}iu)", session->handle().c_str(), noOptions(),
                       static_cast<gint32>(keysymToSend(keysym)), press ? 1u : 0u));
}

// The viewer's browser repeats a held key itself, with a press each time: each repeat goes
// out as a release and a new press. A held modifier or lock has nothing to repeat.
void PortalInputEvents::key(unsigned long keysym, bool down) {
  const bool wasHeld = heldKeys.count(keysym) > 0;
  if (down && wasHeld && IsModifierKey(keysym)) return;
  if (!down && !wasHeld) return;
  if (wasHeld) strike(keysym, false);
  if (down) {
    heldKeys.insert(keysym);
    strike(keysym, true);
  } else {
    heldKeys.erase(keysym);
  }
}

void PortalInputEvents::button(unsigned long button, bool down) {
  if (down == (heldButtons.count(button) > 0)) return;
  if (down)
    heldButtons.insert(button);
  else
    heldButtons.erase(button);
  notify("NotifyPointerButton", g_variant_new("(o@a{sv}iu)", session->handle().c_str(), noOptions(),
                                              evdevButton(button), down ? 1u : 0u));
}

// Keys let go for a text are up already.
void PortalInputEvents::releaseHeld() {
  if (lifted)
    for (const unsigned long held : *lifted) heldKeys.erase(held);
  lifted.reset();
  if (!session) {
    heldKeys.clear();
    heldButtons.clear();
    return;
  }
  for (const unsigned long keysym : std::set<unsigned long>(heldKeys)) key(keysym, false);
  for (const unsigned long held : std::set<unsigned long>(heldButtons)) button(held, false);
}

void PortalInputEvents::notify(const char* method, GVariant* arguments) {
  flight->waiting.push_back({G_DBUS_CONNECTION(g_object_ref(session->connection())), method,
                             g_variant_ref_sink(arguments)});
  sendWaiting(flight);
}

// One call at a time: a key's press and release in flight together could swap places.
void PortalInputEvents::sendWaiting(const std::shared_ptr<Flight>& flight) {
  while (!flight->waiting.empty() && flight->unanswered < mostInFlight) {
    const Flight::Call call = flight->waiting.front();
    flight->waiting.pop_front();
    ++flight->unanswered;
    g_dbus_connection_call(call.connection, portalName, portalPath, remoteDesktop, call.method,
                           call.arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs,
                           nullptr, &PortalInputEvents::answered,
                           new std::shared_ptr<Flight>(flight));
    g_variant_unref(call.arguments);
    g_object_unref(call.connection);
  }
}

void PortalInputEvents::answered(GObject* source, GAsyncResult* result, void* data) {
  const std::unique_ptr<std::shared_ptr<Flight>> flight(
      static_cast<std::shared_ptr<Flight>*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply) g_variant_unref(reply);
  --(*flight)->unanswered;
  sendWaiting(*flight);
  if (PortalInputEvents* owner = (*flight)->owner) owner->drain();
}

}  // namespace velto::native

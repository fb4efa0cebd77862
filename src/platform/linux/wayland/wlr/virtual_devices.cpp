/*
 * Plays pointer and keyboard input into a compositor through the virtual pointer and virtual
 * keyboard protocols. open() first tries the devices on a separate connection, then makes them on
 * the caller's. Input calls queue requests and count them in `made`; flush() writes them out with
 * a sync callback behind them, and its answer moves `answered` up, so that unhandled() can tell
 * how far the compositor lags.
 */
#include "platform/linux/wayland/wlr/virtual_devices.h"

#include <glib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace velto::native {

namespace {

constexpr std::uint32_t keymapFormatXkbV1 = 1;
// What libinput reports for one wheel click, in surface units.
constexpr int wheelStepDistance = 15;

// Milliseconds from the monotonic clock; cut to 32 bits, they wrap around after about 49.7 days.
std::uint32_t now() {
  return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
}

}  // namespace

// A compositor may refuse the devices with a protocol error, which ends the whole connection:
// they are made on a connection of their own first, so that GTK's outlives a refusal. Where
// no second connection can be had, there is nothing to try them on.
bool VirtualDevices::refused(const char* name) {
  wl_display* own = wl_display_connect(name);
  // Counts as not refused, so open() goes on with the caller's connection.
  if (!own) return false;
  bool refusal = false;
  {
    // The inner scope destroys the trial's proxies and queue before wl_display_disconnect() frees
    // the connection they belong to.
    VirtualDevices trial(own);
    // Errors arrive asynchronously: only after a roundtrip has the compositor dealt with the
    // creation requests, and a refusal shows as a failed roundtrip or a set error.
    refusal = wl_display_roundtrip(own) < 0 || wl_display_get_error(own) != 0;
  }
  wl_display_disconnect(own);
  return refusal;
}

std::unique_ptr<VirtualDevices> VirtualDevices::open(wl_display* display, const char* name) {
  if (!display || refused(name)) return nullptr;
  std::unique_ptr<VirtualDevices> devices(new VirtualDevices(display));
  // One device is enough; calls for the absent one do nothing.
  if (!devices->pointer && !devices->keyboard) return nullptr;
  return devices;
}

VirtualDevices::VirtualDevices(wl_display* display)
    : globals(display, [this](wl_registry* registry, std::uint32_t name, const char* interface) {
        found(registry, name, interface);
      }) {
  if (!globals.listed()) return;
  // The pointer request accepts a null seat and the compositor then picks one; the keyboard
  // request needs a seat.
  if (pointerManager)
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
  if (keyboardManager && seat)
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager, seat);
  // Nothing is counted in `made` yet, so this writes the creation requests without asking for a
  // sync.
  flush();
}

VirtualDevices::~VirtualDevices() {
  // A sync still under way is dropped first, so that handled() cannot be called with a destroyed
  // object when `globals` dispatches in its own destructor.
  if (sync) wl_callback_destroy(sync);
  if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
  if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
  if (pointerManager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(pointerManager));
  if (keyboardManager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(keyboardManager));
  if (seat) wl_seat_destroy(seat);
}

void VirtualDevices::found(wl_registry* registry, std::uint32_t name, const char* interface) {
  const auto bind = [&](const wl_interface& kind) {
    return wl_registry_bind(registry, name, &kind, 1);
  };
  // The first seat listed is kept; a further one falls through the other tests and is ignored.
  if (!std::strcmp(interface, wl_seat_interface.name) && !seat) {
    seat = static_cast<wl_seat*>(bind(wl_seat_interface));
  } else if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name)) {
    pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        bind(zwlr_virtual_pointer_manager_v1_interface));
  } else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name)) {
    keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        bind(zwp_virtual_keyboard_manager_v1_interface));
  }
}

// The position is a fraction of the given extent: x 960 of width 1920 is halfway across, whatever
// the output's real size.
void VirtualDevices::moveTo(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                            std::uint32_t height) {
  if (!pointer) return;
  ++made;
  zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
  // The frame closes a group of pointer events that belong together; compositors may hold the
  // motion back until it comes.
  zwlr_virtual_pointer_v1_frame(pointer);
}

void VirtualDevices::button(std::uint32_t code, bool down) {
  if (!pointer) return;
  ++made;
  zwlr_virtual_pointer_v1_button(
      pointer, now(), code,
      down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
}

void VirtualDevices::wheel(std::uint32_t axis, std::int32_t steps) {
  if (!pointer) return;
  ++made;
  zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
  // Carries the distance and the clicks together: 2 steps are 30 units and 2 clicks, -1 step is
  // -15 units and -1 click.
  zwlr_virtual_pointer_v1_axis_discrete(pointer, now(), axis,
                                        wl_fixed_from_int(wheelStepDistance * steps), steps);
  zwlr_virtual_pointer_v1_frame(pointer);
}

bool VirtualDevices::setKeymap(std::string_view text) {
  if (!keyboard) return false;
  const int fd = memfd_create("velto-keymap", MFD_CLOEXEC);
  if (fd < 0) return false;
  // The compositor maps the file and reads a NUL-terminated string.
  const std::size_t size = text.size() + 1;
  std::string terminated(text);
  // A short write counts as failure, so a cut-off keymap is never sent. pwrite() at offset 0
  // leaves the file offset at the start.
  const bool written = ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                       pwrite(fd, terminated.c_str(), size, 0) == static_cast<ssize_t>(size);
  if (written) {
    ++made;
    zwp_virtual_keyboard_v1_keymap(keyboard, keymapFormatXkbV1, fd,
                                   static_cast<std::uint32_t>(size));
  }
  // Queuing the request duplicated the descriptor, so closing this one does not take the keymap
  // from the compositor.
  close(fd);
  return written;
}

// The protocol makes a key or modifiers request before any keymap an error, which would end the
// connection: setKeymap() has to succeed first. The code is evdev's, without the offset of 8 that
// XKB keycodes have.
void VirtualDevices::key(std::uint32_t evdevCode, bool down) {
  if (!keyboard) return;
  ++made;
  zwp_virtual_keyboard_v1_key(
      keyboard, now(), evdevCode,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void VirtualDevices::modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                               std::uint32_t group) {
  if (!keyboard) return;
  ++made;
  zwp_virtual_keyboard_v1_modifiers(keyboard, depressed, latched, locked, group);
}

void VirtualDevices::flush() {
  // At most one sync is under way. With `made` 5 and `asked` 3 one goes out and `asked` becomes 5;
  // input made before its answer waits for a later flush() to be asked about.
  if (!sync && made > asked) {
    static const wl_callback_listener listener{&VirtualDevices::handled};
    sync = globals.sync();
    wl_callback_add_listener(sync, &listener, this);
    asked = made;
  }
  globals.flush();
}

void VirtualDevices::handled(void* data, wl_callback* callback, std::uint32_t) {
  auto* self = static_cast<VirtualDevices*>(data);
  wl_callback_destroy(callback);
  // Lets the next flush() ask again; `asked` has not changed since this sync was sent, so it is
  // exactly what the answer covers.
  self->sync = nullptr;
  self->answered = self->asked;
}

std::size_t VirtualDevices::unhandled() {
  // Takes in an answer that already reached the queue, as handled() may raise `answered`. With 7
  // made and 5 answered the result is 2; requests not yet covered by a sync count too.
  globals.dispatch();
  return made - answered;
}

}  // namespace velto::native

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/linux/wayland/wlr/own_queue_globals.h"

struct wl_callback;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace velto::native {

// A virtual pointer and a virtual keyboard on a wlroots compositor, on GTK's own Wayland
// connection but with an event queue of their own, so that GTK's dispatch never sees them.
// Requests are only written out on `flush`.
class VirtualDevices {
 public:
  // Nothing when the compositor offers neither device or refuses them; `name` is the display's
  // socket, for a trial on a connection of its own.
  static std::unique_ptr<VirtualDevices> open(wl_display* display, const char* name);
  ~VirtualDevices();
  VirtualDevices(const VirtualDevices&) = delete;
  VirtualDevices& operator=(const VirtualDevices&) = delete;

  bool hasPointer() const { return pointer != nullptr; }
  bool hasKeyboard() const { return keyboard != nullptr; }

  // Each pointer request ends its own frame.
  void moveTo(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void button(std::uint32_t code, bool down);
  // One wheel step on `axis` (0 vertical, 1 horizontal); `steps` > 0 scrolls down or right.
  void wheel(std::uint32_t axis, std::int32_t steps);

  // An XKB v1 keymap text; false when it could not be handed over.
  bool setKeymap(std::string_view text);
  void key(std::uint32_t evdevCode, bool down);
  void modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                 std::uint32_t group);

  // Writes the requests out, and asks the compositor to tell when it has handled them.
  void flush();
  // How many of the requests made here the compositor has not yet said it handled.
  std::size_t unhandled();

 private:
  explicit VirtualDevices(wl_display* display);
  static bool refused(const char* name);
  void found(wl_registry* registry, std::uint32_t name, const char* interface);
  static void handled(void* data, wl_callback* callback, std::uint32_t);

  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
  // Requests made, those asked about by `sync`, and those the compositor said it handled.
  std::size_t made = 0;
  std::size_t asked = 0;
  std::size_t answered = 0;
  wl_callback* sync = nullptr;
  // Last, so that it goes after what was bound from it.
  OwnQueueGlobals globals;
};

}  // namespace velto::native

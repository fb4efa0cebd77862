#pragma once

#include <cstdint>
#include <functional>

struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_proxy;
struct wl_registry;

namespace velto::native {

// The globals of a Wayland connection, listed on an event queue of this object's own: what is
// bound from them answers there, so that the connection's other user (GTK) never sees it.
// What arrives on the queue later is handled when requests are written out.
class OwnQueueGlobals {
 public:
  using Found =
      std::function<void(wl_registry* registry, std::uint32_t name, const char* interface)>;
  // Lists the globals before it returns, telling `found` of each.
  OwnQueueGlobals(wl_display* display, Found found);
  // After everything bound from the globals is gone.
  ~OwnQueueGlobals();
  OwnQueueGlobals(const OwnQueueGlobals&) = delete;
  OwnQueueGlobals& operator=(const OwnQueueGlobals&) = delete;

  // Whether the listing reached its end.
  bool listed() const { return complete; }
  // Writes the requests out.
  void flush();
  // Writes the requests out and handles what the compositor answered to them; false when the
  // connection failed.
  bool roundtrip();
  // A callback on this object's queue, done once the compositor handled the requests before it.
  wl_callback* sync();
  // Handles what arrived on the queue, without waiting.
  void dispatch();

 private:
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version);
  static void globalRemove(void*, wl_registry*, std::uint32_t) {}

  wl_display* display;
  Found found;
  wl_event_queue* queue;
  wl_proxy* wrapper;
  wl_registry* registry;
  bool complete = false;
};

}  // namespace velto::native

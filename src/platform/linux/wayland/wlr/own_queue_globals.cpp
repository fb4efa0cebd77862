/*
 * Lists a Wayland connection's globals on a private event queue and hands each to `found`, which
 * binds what it wants. Proxies made from the registry or the wrapper inherit that queue, so their
 * events wait for dispatch(), flush() or roundtrip() here.
 */
#include "platform/linux/wayland/wlr/own_queue_globals.h"

#include <wayland-client.h>

namespace velto::native {

OwnQueueGlobals::OwnQueueGlobals(wl_display* display, Found found)
    : display(display),
      found(std::move(found)),
      queue(wl_display_create_queue(display)),
      wrapper(static_cast<wl_proxy*>(wl_proxy_create_wrapper(display))) {
  // Set before the registry is made: a registry made from the plain display would start on the
  // default queue, where another dispatcher could take its events.
  wl_proxy_set_queue(wrapper, queue);
  registry = wl_display_get_registry(reinterpret_cast<wl_display*>(wrapper));
  static const wl_registry_listener listener{&OwnQueueGlobals::global,
                                             &OwnQueueGlobals::globalRemove};
  wl_registry_add_listener(registry, &listener, this);
  // `found` runs inside this call, thus before the constructor returns: whatever it writes to must
  // be initialized already.
  complete = wl_display_roundtrip_queue(display, queue) >= 0;
}

OwnQueueGlobals::~OwnQueueGlobals() {
  wl_registry_destroy(registry);
  flush();
  // The wrapper and every other proxy on the queue must be gone before the queue itself.
  wl_proxy_wrapper_destroy(wrapper);
  wl_event_queue_destroy(queue);
}

void OwnQueueGlobals::flush() {
  dispatch();
  wl_display_flush(display);
}

void OwnQueueGlobals::dispatch() {
  wl_display_dispatch_queue_pending(display, queue);
}

wl_callback* OwnQueueGlobals::sync() {
  return wl_display_sync(reinterpret_cast<wl_display*>(wrapper));
}

bool OwnQueueGlobals::roundtrip() {
  return wl_display_roundtrip_queue(display, queue) >= 0;
}

void OwnQueueGlobals::global(void* data, wl_registry* registry, std::uint32_t name,
                             const char* interface, std::uint32_t) {
  static_cast<OwnQueueGlobals*>(data)->found(registry, name, interface);
}

}  // namespace velto::native

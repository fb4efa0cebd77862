#include "platform/linux/idle_inhibitor.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <wayland-client.h>

#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace velto::native {

std::unique_ptr<SurfaceIdleInhibitor> SurfaceIdleInhibitor::forWindows() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
  std::unique_ptr<SurfaceIdleInhibitor> inhibitor(
      new SurfaceIdleInhibitor(gdk_wayland_display_get_wl_display(display)));
  if (!inhibitor->manager) return nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(item->data));
    wl_surface* surface = window && GDK_IS_WAYLAND_WINDOW(window)
                              ? gdk_wayland_window_get_wl_surface(window)
                              : nullptr;
    if (surface)
      inhibitor->inhibitors.push_back(
          zwp_idle_inhibit_manager_v1_create_inhibitor(inhibitor->manager, surface));
  }
  g_list_free(windows);
  if (inhibitor->inhibitors.empty()) return nullptr;
  wl_display_flush(inhibitor->display);
  return inhibitor;
}

// The manager is looked up on a queue of this object's own, so that GTK's events wait for
// GTK's loop.
SurfaceIdleInhibitor::SurfaceIdleInhibitor(wl_display* display) : display(display) {
  queue = wl_display_create_queue(display);
  wrapper = static_cast<wl_proxy*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(wrapper, queue);
  registry = wl_display_get_registry(reinterpret_cast<wl_display*>(wrapper));
  static const wl_registry_listener listener{&SurfaceIdleInhibitor::global,
                                             &SurfaceIdleInhibitor::globalRemove};
  wl_registry_add_listener(registry, &listener, this);
  wl_display_roundtrip_queue(display, queue);
}

SurfaceIdleInhibitor::~SurfaceIdleInhibitor() {
  for (zwp_idle_inhibitor_v1* inhibitor : inhibitors) zwp_idle_inhibitor_v1_destroy(inhibitor);
  if (manager) zwp_idle_inhibit_manager_v1_destroy(manager);
  if (registry) wl_registry_destroy(registry);
  wl_display_flush(display);
  if (wrapper) wl_proxy_wrapper_destroy(wrapper);
  if (queue) wl_event_queue_destroy(queue);
}

void SurfaceIdleInhibitor::global(void* data, wl_registry* registry, unsigned name,
                                  const char* interface, unsigned) {
  auto* self = static_cast<SurfaceIdleInhibitor*>(data);
  if (!self->manager && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
    self->manager = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

}  // namespace velto::native

#include "platform/linux/wayland/wlr/surface_idle_inhibitor.h"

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
  inhibitor->globals.flush();
  return inhibitor;
}

SurfaceIdleInhibitor::SurfaceIdleInhibitor(wl_display* display)
    : globals(display, [this](wl_registry* registry, std::uint32_t name, const char* interface) {
        if (!manager && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
          manager = static_cast<zwp_idle_inhibit_manager_v1*>(
              wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
      }) {}

SurfaceIdleInhibitor::~SurfaceIdleInhibitor() {
  for (zwp_idle_inhibitor_v1* inhibitor : inhibitors) zwp_idle_inhibitor_v1_destroy(inhibitor);
  if (manager) zwp_idle_inhibit_manager_v1_destroy(manager);
}

}  // namespace velto::native

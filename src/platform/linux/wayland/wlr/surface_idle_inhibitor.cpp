/*
 * Creates an idle inhibitor for each realized GTK toplevel and, where it can, for a one-pixel
 * overlay surface, and holds them until the object is destroyed. begin() binds the globals through
 * the constructor, collects the surfaces and then writes the requests out. The overlay needs a
 * configure event before it may show its pixel, so showLayer() makes a roundtrip on the private
 * queue, on which configured() answers.
 */
#include "platform/linux/wayland/wlr/surface_idle_inhibitor.h"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace velto::native {

namespace {

constexpr std::uint32_t overlayLayer = 3;
constexpr std::uint32_t anchorTopLeft = 1 | 4;

template <typename Proxy>
Proxy* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
            std::uint32_t version) {
  return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, version));
}

// One transparent pixel in shared memory.
wl_buffer* transparentPixel(wl_shm* shm) {
  const int fd = memfd_create("velto-keep-awake", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  wl_buffer* buffer = nullptr;
  // Growing the empty file fills it with zeros, which in ARGB8888 is a pixel of alpha 0. One pixel
  // of 4 bytes makes both the stride and the pool's size 4.
  if (ftruncate(fd, 4) == 0) {
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
    buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, so the pool can go right after it is made.
    wl_shm_pool_destroy(pool);
  }
  // libwayland duplicated the descriptor when the request was queued, so this one can be closed
  // before anything is written out.
  close(fd);
  return buffer;
}

}  // namespace

std::unique_ptr<SurfaceIdleInhibitor> SurfaceIdleInhibitor::begin() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
  std::unique_ptr<SurfaceIdleInhibitor> inhibitor(
      new SurfaceIdleInhibitor(gdk_wayland_display_get_wl_display(display)));
  // Returning here destroys the half-filled object, whose destructor skips whatever stayed null.
  if (!inhibitor->manager) return nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(item->data));
    // A toplevel that is not realized yet has no GdkWindow and gets no inhibitor; one opened later
    // gets none either, as the list is walked only here.
    if (window && GDK_IS_WAYLAND_WINDOW(window))
      inhibitor->inhibitFor(gdk_wayland_window_get_wl_surface(window));
  }
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(windows);
  // A failed layer is no failure of the whole: the windows' inhibitors are enough, and without any
  // windows the layer's is.
  if (inhibitor->showLayer()) inhibitor->inhibitFor(inhibitor->layerSurface);
  if (inhibitor->inhibitors.empty()) return nullptr;
  // Sends the inhibitor requests, which are only queued so far, and handles a configure that is
  // still waiting on the queue.
  inhibitor->globals.flush();
  return inhibitor;
}

// The callback runs while `globals` is being constructed. As that is the last member, the pointers
// it fills have their null initializers behind them, which would otherwise overwrite what was
// bound. The null checks keep the first global of each kind.
SurfaceIdleInhibitor::SurfaceIdleInhibitor(wl_display* display)
    : globals(display, [this](wl_registry* registry, std::uint32_t name, const char* interface) {
        if (!manager && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
          manager = bind<zwp_idle_inhibit_manager_v1>(registry, name,
                                                      zwp_idle_inhibit_manager_v1_interface, 1);
        else if (!compositor && std::strcmp(interface, wl_compositor_interface.name) == 0)
          compositor = bind<wl_compositor>(registry, name, wl_compositor_interface, 1);
        else if (!shm && std::strcmp(interface, wl_shm_interface.name) == 0)
          shm = bind<wl_shm>(registry, name, wl_shm_interface, 1);
        else if (!layerShell && std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
          layerShell = bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, 1);
      }) {}

// What was made goes before what it was made from: inhibitors before their surface, the layer role
// before its wl_surface, the manager at the end. These requests are only queued; the destructor of
// `globals`, which runs after this body, writes them out.
SurfaceIdleInhibitor::~SurfaceIdleInhibitor() {
  for (zwp_idle_inhibitor_v1* inhibitor : inhibitors) zwp_idle_inhibitor_v1_destroy(inhibitor);
  if (layer) zwlr_layer_surface_v1_destroy(layer);
  if (layerSurface) wl_surface_destroy(layerSurface);
  if (pixel) wl_buffer_destroy(pixel);
  // Version 1 of the layer shell has no destructor: the proxy alone goes.
  if (layerShell) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
  if (shm) wl_shm_destroy(shm);
  if (compositor) wl_compositor_destroy(compositor);
  if (manager) zwp_idle_inhibit_manager_v1_destroy(manager);
}

void SurfaceIdleInhibitor::inhibitFor(wl_surface* surface) {
  if (surface) inhibitors.push_back(zwp_idle_inhibit_manager_v1_create_inhibitor(manager, surface));
}

// Mapped once the compositor configured it and its pixel is on; it takes no input.
bool SurfaceIdleInhibitor::showLayer() {
  // Without one of the three there is no overlay, and nothing has been made yet that would need
  // undoing.
  if (!compositor || !shm || !layerShell) return false;
  pixel = transparentPixel(shm);
  if (!pixel) return false;
  layerSurface = wl_compositor_create_surface(compositor);
  wl_region* nothing = wl_compositor_create_region(compositor);
  // An empty region lets all input through to what lies below; a null region would mean the whole
  // surface.
  wl_surface_set_input_region(layerSurface, nothing);
  wl_region_destroy(nothing);
  // The null output leaves the choice of output to the compositor.
  layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, layerSurface, nullptr, overlayLayer,
                                                "velto-keep-awake");
  static const zwlr_layer_surface_v1_listener listener{&SurfaceIdleInhibitor::configured,
                                                       &SurfaceIdleInhibitor::closed};
  zwlr_layer_surface_v1_add_listener(layer, &listener, this);
  zwlr_layer_surface_v1_set_size(layer, 1, 1);
  zwlr_layer_surface_v1_set_anchor(layer, anchorTopLeft);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer, 0);
  // Committed without a buffer, which asks for the first configure: the protocol makes it an error
  // to attach one earlier.
  wl_surface_commit(layerSurface);
  return globals.roundtrip();
}

void SurfaceIdleInhibitor::configured(void* self, zwlr_layer_surface_v1* layer,
                                      std::uint32_t serial, std::uint32_t, std::uint32_t) {
  auto* inhibitor = static_cast<SurfaceIdleInhibitor*>(self);
  // The acknowledgement has to come before the commit that answers the configure. Each further
  // configure is answered the same way, with the same pixel.
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  wl_surface_attach(inhibitor->layerSurface, inhibitor->pixel, 0, 0);
  wl_surface_damage(inhibitor->layerSurface, 0, 0, 1, 1);
  wl_surface_commit(inhibitor->layerSurface);
}

}  // namespace velto::native

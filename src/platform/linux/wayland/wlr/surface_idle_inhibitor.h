#pragma once

#include <memory>
#include <vector>

#include "platform/linux/wayland/wlr/own_queue_globals.h"

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace velto::native {

// Keeps a Wayland compositor (sway and other wlroots compositors, KDE) from counting the
// session idle. The protocol inhibits for a shown surface only: each window there is now gets
// an inhibitor, and where the compositor has a layer shell, so does a transparent one-pixel
// layer surface of this process's own above the windows, which shows whatever covers the
// windows or whichever workspace is on.
class SurfaceIdleInhibitor {
 public:
  // Null off Wayland, where the compositor cannot inhibit idleness, or with no surface to hold
  // it for.
  static std::unique_ptr<SurfaceIdleInhibitor> begin();
  ~SurfaceIdleInhibitor();
  SurfaceIdleInhibitor(const SurfaceIdleInhibitor&) = delete;
  SurfaceIdleInhibitor& operator=(const SurfaceIdleInhibitor&) = delete;

 private:
  explicit SurfaceIdleInhibitor(wl_display* display);
  void inhibitFor(wl_surface* surface);
  bool showLayer();
  static void configured(void* self, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                         std::uint32_t width, std::uint32_t height);
  static void closed(void*, zwlr_layer_surface_v1*) {}

  zwp_idle_inhibit_manager_v1* manager = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wl_surface* layerSurface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wl_buffer* pixel = nullptr;
  std::vector<zwp_idle_inhibitor_v1*> inhibitors;
  // Last, so that it goes after what was bound from it.
  OwnQueueGlobals globals;
};

}  // namespace velto::native

#pragma once

#include <memory>
#include <vector>

struct wl_display;
struct wl_event_queue;
struct wl_proxy;
struct wl_registry;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace velto::native {

// Keeps a Wayland compositor (sway and other wlroots compositors, KDE) from counting the
// session idle while one of this process's windows shows: the protocol inhibits for a shown
// surface only, so each window there is now gets an inhibitor.
class SurfaceIdleInhibitor {
 public:
  // Null off Wayland, where the compositor cannot inhibit idleness, or without a window.
  static std::unique_ptr<SurfaceIdleInhibitor> forWindows();
  ~SurfaceIdleInhibitor();
  SurfaceIdleInhibitor(const SurfaceIdleInhibitor&) = delete;
  SurfaceIdleInhibitor& operator=(const SurfaceIdleInhibitor&) = delete;

 private:
  explicit SurfaceIdleInhibitor(wl_display* display);
  static void global(void* data, wl_registry* registry, unsigned name, const char* interface,
                     unsigned version);
  static void globalRemove(void*, wl_registry*, unsigned) {}

  wl_display* display;
  wl_event_queue* queue = nullptr;
  wl_proxy* wrapper = nullptr;
  wl_registry* registry = nullptr;
  zwp_idle_inhibit_manager_v1* manager = nullptr;
  std::vector<zwp_idle_inhibitor_v1*> inhibitors;
};

}  // namespace velto::native

#pragma once

#include <memory>
#include <vector>

#include "platform/linux/wayland/wlr/own_queue_globals.h"

struct wl_display;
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

  zwp_idle_inhibit_manager_v1* manager = nullptr;
  std::vector<zwp_idle_inhibitor_v1*> inhibitors;
  // Last, so that it goes after what was bound from it.
  OwnQueueGlobals globals;
};

}  // namespace velto::native

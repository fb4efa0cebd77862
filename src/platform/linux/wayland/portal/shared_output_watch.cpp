/*
 * Compares the stream's frame counter once a second with the last tick's and, when it has not
 * moved, looks for the remembered monitors on the display's current list. The constructor picks
 * those monitors by size and starts a GLib timer; a tick that finds the output gone ends the timer
 * and calls `gone` once.
 */
#include "platform/linux/wayland/portal/shared_output_watch.h"

#include <gdk/gdk.h>

#include <algorithm>

namespace velto::native {

namespace {

// A 1920x1080 monitor at scale 2 matches a stream of 1920x1080 as well as one of 3840x2160.
bool showsSize(GdkMonitor* monitor, int width, int height) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return (area.width == width && area.height == height) ||
         (area.width * scale == width && area.height * scale == height);
}

}  // namespace

// Without a display or a monitor of the stream's size nothing can be told, and nothing is.
SharedOutputWatch::SharedOutputWatch(int width, int height, std::function<std::uint64_t()> frames,
                                     std::function<void()> gone)
    : frames(std::move(frames)), gone(std::move(gone)) {
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    // The reference keeps the address from being reused for a new monitor, which present() would
    // take for the old one, as it compares pointers alone.
    if (showsSize(monitor, width, height)) shared.push_back(GDK_MONITOR(g_object_ref(monitor)));
  }
  if (shared.empty()) return;
  framesSeen = this->frames();
  timer = g_timeout_add(tickMs, &SharedOutputWatch::onTick, this);
}

SharedOutputWatch::~SharedOutputWatch() {
  if (timer) g_source_remove(timer);
  for (GdkMonitor* monitor : shared) g_object_unref(monitor);
}

int SharedOutputWatch::onTick(void* self) {
  auto* watch = static_cast<SharedOutputWatch*>(self);
  if (watch->tick()) return G_SOURCE_CONTINUE;
  // Cleared first, as returning G_SOURCE_REMOVE ends the source: if `gone` destroys the watch, the
  // destructor must not remove the source again. The watch is not touched after the call.
  watch->timer = 0;
  watch->gone();
  return G_SOURCE_REMOVE;
}

// False once the output is gone.
bool SharedOutputWatch::tick() {
  const std::uint64_t now = frames();
  const bool moved = now != framesSeen;
  framesSeen = now;
  // Reads as (moved || present()) ? 0 : stalled + 1. Ticks with neither sign count 1, 2, 3 and the
  // third returns false; a single new frame starts the count over.
  stalled = moved || present() ? 0 : stalled + 1;
  return stalled < stallTicks;
}

bool SharedOutputWatch::present() const {
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
    if (std::find(shared.begin(), shared.end(), gdk_display_get_monitor(display, i)) !=
        shared.end())
      return true;
  return false;
}

}  // namespace velto::native

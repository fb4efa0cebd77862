#pragma once

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/capture.h"
#include "platform/linux/frames/capture_surface.h"
#include "platform/linux/frames/frame_pool.h"
#include "platform/linux/x11/cursor_overlay.h"
#include "platform/linux/x11/row_spans.h"
#include "platform/linux/x11/wakeup.h"
#include "platform/linux/x11/x11_connection.h"
#include "platform/linux/x11/x11_monitors.h"

namespace velto::native {

// Where a stream's frames go. Shared with the posted frame tasks, which may outlive the stream.
struct FrameSink {
  FrameSink(std::function<void(const Sample&)> output, TaskQueue& queue)
      : output(std::move(output)), queue(queue) {}
  std::function<void(const Sample&)> output;
  TaskQueue& queue;
  // Signalled when a posted frame was handled, when the stream is to stop and when a
  // refresh is asked for.
  Wakeup wake;
  // The next frame is due even if nothing changed.
  std::atomic<bool> refresh{false};
};

// The capture of one monitor on a connection of its own; runs on the stream's thread only.
class CaptureSession {
 public:
  // Connects and prepares everything; null when `display` cannot be captured.
  static std::unique_ptr<CaptureSession> open(const std::string& displayName,
                                              const ScreenDisplay& display,
                                              const StreamConfiguration& configuration,
                                              std::shared_ptr<FrameSink> sink);
  // Sends a frame at once, then whenever the monitor's content or the cursor over it changed
  // or the sink asks for a refresh, until `stopping` is set (true) or the connection or the
  // monitor is lost (false).
  bool run(const std::atomic<bool>& stopping);

 private:
  using Clock = std::chrono::steady_clock;

  CaptureSession(XcbDisplay x, const X11Monitor& monitor, const StreamConfiguration& configuration,
                 std::shared_ptr<FrameSink> sink);
  bool prepare();
  std::shared_ptr<CaptureSurface> addSurface();
  bool watch();
  bool handleEvents();
  bool monitorUnchanged();
  bool step();
  std::optional<RowSpans> takeDamage();
  std::optional<bool> capture(CaptureSurface& frame);
  bool grab(CaptureSurface& frame, const RowSpans& rows);
  void drawCursor(CaptureSurface& frame);
  void post(std::shared_ptr<CaptureSurface> frame);
  void wait();

  xcb_connection_t* connection() const { return x.connection.get(); }
  xcb_window_t root() const { return x.screen->root; }

  XcbDisplay x;
  X11Monitor monitor;
  StreamConfiguration configuration;
  std::shared_ptr<FrameSink> sink;
  Clock::duration interval;
  // How often the pointer is looked for, and how long a starved frame waits at most.
  Clock::duration pointerInterval;
  FramePool pool;
  // The rows of each pooled surface that no longer show the monitor: changed since they were
  // grabbed into it, or under the cursor drawn there. Only these are grabbed again.
  std::unordered_map<const CaptureSurface*, RowSpans> outdated;
  // The rows that changed since the last frame posted, and where the cursor was drawn in it.
  RowSpans changedSincePosted;
  RowSpan cursorRows;
  // Who the posted frames are from, and the number of the last one.
  std::uint64_t source;
  std::uint64_t sequence = 0;
  CursorOverlay cursor;
  xcb_damage_damage_t damage = 0;
  // Where the damage is moved to when it is taken, to be read.
  xcb_xfixes_region_t damaged = 0;
  std::uint8_t damageEvent = 0;
  std::uint8_t cursorEvent = 0;
  std::uint8_t randrEvent = 0;
  bool randr = false;
  // The monitor's content may have changed since the last frame.
  bool dirty = false;
  // A frame is due whether its rows changed or not: the first one, after the cursor over the
  // monitor changed, or when a refresh is asked for.
  bool due = true;
  // A frame is due, but every surface is still out.
  bool starved = false;
  Clock::time_point nextFrame;
  Clock::time_point nextPointerCheck;
};

}  // namespace velto::native

#pragma once

#include <pipewire/pipewire.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/capture.h"
#include "platform/linux/frames/frame_pool.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace velto::native {

// Where a portal stream's frames go. Shared with the posted frame tasks, which may outlive
// the stream; a handled frame and a refresh wake the capture thread's context.
struct PortalFrameSink {
  PortalFrameSink(std::function<void(const Sample&)> output, TaskQueue& queue,
                  GMainContext* context);
  ~PortalFrameSink();
  PortalFrameSink(const PortalFrameSink&) = delete;
  PortalFrameSink& operator=(const PortalFrameSink&) = delete;
  void wake();
  std::function<void(const Sample&)> output;
  TaskQueue& queue;
  GMainContext* context;
  // The next frame is due even if nothing changed.
  std::atomic<bool> refresh{false};
  // Buffers the stream gave so far, posted or not.
  std::atomic<std::uint64_t> received{0};
};

// The frames of one PipeWire video node in shared memory, scaled to the configured size and
// posted at the configured pace. Lives on the capture thread, whose context `sink` wakes.
class PipeWireCapture {
 public:
  PipeWireCapture(const StreamConfiguration& configuration, std::shared_ptr<PortalFrameSink> sink);
  ~PipeWireCapture();
  PipeWireCapture(const PipeWireCapture&) = delete;
  PipeWireCapture& operator=(const PipeWireCapture&) = delete;

  // Connects to the PipeWire daemon on `fd` (taken over) and asks for `node`.
  bool connect(int fd, std::uint32_t node);
  // A pixel format was agreed on.
  bool negotiated() const { return agreed; }
  // The agreed video size in pixels, once negotiated.
  int videoWidth() const { return width; }
  int videoHeight() const { return height; }
  // The stream failed, ended or offered a format that is not taken.
  bool failed() const { return lost; }
  // Posts the newest frame if one is due; called after every turn of the thread's context.
  void step();

 private:
  using Clock = std::chrono::steady_clock;
  static void onStateChanged(void* self, pw_stream_state old, pw_stream_state state,
                             const char* error);
  static void onParamChanged(void* self, std::uint32_t id, const spa_pod* param);
  static void onProcess(void* self);
  void acceptFormat(const spa_pod* param);
  void keepNewest();
  bool scaleInto(CaptureSurface& frame);
  void post(std::shared_ptr<CaptureSurface> frame);
  void wakeAt(Clock::time_point when);

  StreamConfiguration configuration;
  std::shared_ptr<PortalFrameSink> sink;
  Clock::duration interval;
  FramePool pool;
  pw_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  pw_stream_events events{};
  spa_hook listener{};
  GSource* loopSource = nullptr;
  GSource* timer = nullptr;
  PixelOrder format = PixelOrder::bgra;
  int width = 0;
  int height = 0;
  bool agreed = false;
  bool lost = false;
  // The newest buffer, kept from the stream until a newer one comes, so a refresh can show
  // it again; `fresh` while it was not posted yet.
  pw_buffer* held = nullptr;
  bool fresh = false;
  Clock::time_point nextFrame;
};

}  // namespace velto::native

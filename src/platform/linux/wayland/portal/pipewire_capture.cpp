/*
 * Receives a screen stream from PipeWire and hands paced, scaled frames to a task queue.
 * PipeWire's loop is driven by a source on the sink's GLib context, so the stream's callbacks, the
 * frame timer and step belong on the one thread that iterates that context. The callbacks agree on
 * a format and keep the newest buffer; step decides whether it is due, scales it into a pooled
 * surface and posts it. Posted tasks share the sink, so they may still run after the capture is
 * gone.
 */
#include "platform/linux/wayland/portal/pipewire_capture.h"

#include <glib-unix.h>
#include <glib.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velto::native {

namespace {

void initPipeWire() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Frames are handed on in the source's byte order, which the encoder reads as it is.
std::optional<PixelOrder> pixelOrder(spa_video_format format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
      return PixelOrder::bgra;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
      return PixelOrder::rgba;
    default:
      return std::nullopt;
  }
}

// Builds the offer in the caller's buffer, so the pod is valid only as long as that buffer. A
// choice lists its default first: BGRx therefore appears twice and the count is 5 for four
// formats, and the size range reads usual, smallest, largest.
const spa_pod* videoFormats(spa_pod_builder* builder) {
  const spa_rectangle smallest = SPA_RECTANGLE(1, 1);
  const spa_rectangle largest = SPA_RECTANGLE(16384, 16384);
  const spa_rectangle usual = SPA_RECTANGLE(1920, 1080);
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&usual, &smallest, &largest)));
}

// Frames are read by the CPU: memory the process can map, never GPU buffers. One buffer is
// kept back for refreshes, so the source needs another one to go on.
const spa_pod* sharedMemoryBuffers(spa_pod_builder* builder) {
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
      SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
}

// A timeout of 0 handles what is ready and returns, so the GLib context is not blocked; the
// stream's callbacks run inside this call.
gboolean iterateLoop(gint, GIOCondition, gpointer loop) {
  pw_loop_iterate(static_cast<pw_loop*>(loop), 0);
  return G_SOURCE_CONTINUE;
}

// The data is the address of the capture's timer field. Emptying it lets wakeAt arm again and
// keeps the destructor off a source GLib has released.
gboolean clearTimer(gpointer timer) {
  *static_cast<GSource**>(timer) = nullptr;
  return G_SOURCE_REMOVE;
}

}  // namespace

PortalFrameSink::PortalFrameSink(std::function<void(const Sample&)> output, TaskQueue& queue,
                                 GMainContext* context)
    : output(std::move(output)), queue(queue), context(g_main_context_ref(context)) {}

PortalFrameSink::~PortalFrameSink() {
  g_main_context_unref(context);
}

void PortalFrameSink::wake() {
  g_main_context_wakeup(context);
}

// The constructing thread enters the loop, so the same thread must destroy the capture. A negative
// frame interval counts as 0, which means no pacing, and a queue depth below 1 still gets one
// surface.
PipeWireCapture::PipeWireCapture(const StreamConfiguration& configuration,
                                 std::shared_ptr<PortalFrameSink> sink)
    : configuration(configuration),
      sink(std::move(sink)),
      interval(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(std::max(configuration.minimumFrameInterval, 0.0)))) {
  initPipeWire();
  for (int i = 0; i < std::max(configuration.queueDepth, 1); ++i)
    pool.add(CaptureSurface::local(configuration.width, configuration.height));
  loop = pw_loop_new(nullptr);
  pw_loop_enter(loop);
}

// The listener goes before the stream, so destroying the stream calls nothing back into a
// half-destroyed object. Stream, core, context and the GLib source all go before the loop they
// use. Each of them may be missing if connect failed or was never called.
PipeWireCapture::~PipeWireCapture() {
  if (timer) g_source_destroy(timer);
  if (stream) {
    if (held) pw_stream_queue_buffer(stream, held);
    spa_hook_remove(&listener);
    pw_stream_destroy(stream);
  }
  if (core) pw_core_disconnect(core);
  if (context) pw_context_destroy(context);
  if (loopSource) {
    g_source_destroy(loopSource);
    g_source_unref(loopSource);
  }
  pw_loop_leave(loop);
  pw_loop_destroy(loop);
}

bool PipeWireCapture::connect(int fd, std::uint32_t node) {
  if (fd < 0) {
    g_warning("screen capture: the portal gave no PipeWire connection");
    return false;
  }
  context = pw_context_new(loop, nullptr, 0);
  core = context ? pw_context_connect_fd(context, fd, nullptr, 0) : nullptr;
  if (!core) {
    // pw_context_connect_fd takes over the descriptor and closes it even on failure, so it is
    // closed here only if that call was never reached.
    if (!context) close(fd);
    g_warning("screen capture: the PipeWire daemon cannot be reached");
    return false;
  }
  // Only the granted node will do: WirePlumber 0.5 links a stream whose target is missing to
  // another source unless told not to fall back.
  stream = pw_stream_new(
      core, "velto screen capture",
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                        PW_KEY_MEDIA_ROLE, "Screen", "node.dont-fallback", "true", nullptr));
  if (!stream) return false;
  // PipeWire keeps pointers to the listener and the events rather than copies, so both are fields
  // that live as long as the stream.
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = onStateChanged;
  events.param_changed = onParamChanged;
  events.process = onProcess;
  pw_stream_add_listener(stream, &listener, &events, this);
  unsigned char buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[] = {videoFormats(&builder)};
  const auto flags = static_cast<pw_stream_flags>(
      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_DONT_RECONNECT);
  if (pw_stream_connect(stream, PW_DIRECTION_INPUT, node, flags, params, 1) < 0) return false;
  loopSource = g_unix_fd_source_new(pw_loop_get_fd(loop), G_IO_IN);
  g_source_set_callback(loopSource, G_SOURCE_FUNC(iterateLoop), loop, nullptr);
  g_source_attach(loopSource, sink->context);
  return true;
}

void PipeWireCapture::onStateChanged(void* self, pw_stream_state, pw_stream_state state,
                                     const char* error) {
  auto* capture = static_cast<PipeWireCapture*>(self);
  if (state == PW_STREAM_STATE_ERROR)
    g_warning("screen capture: the PipeWire stream failed: %s", error ? error : "");
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) capture->lost = true;
}

void PipeWireCapture::onParamChanged(void* self, std::uint32_t id, const spa_pod* param) {
  if (id == SPA_PARAM_Format && param) static_cast<PipeWireCapture*>(self)->acceptFormat(param);
}

// Runs when both ends have settled on a format, perhaps again later with a new size. A zero size
// or an unknown format marks the capture lost; otherwise the answer is the buffer request, which
// carries the negotiation on.
void PipeWireCapture::acceptFormat(const spa_pod* param) {
  spa_video_info_raw info{};
  std::uint32_t mediaType = 0, mediaSubtype = 0;
  const bool raw = spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 &&
                   mediaType == SPA_MEDIA_TYPE_video && mediaSubtype == SPA_MEDIA_SUBTYPE_raw &&
                   spa_format_video_raw_parse(param, &info) >= 0;
  const auto order = raw ? pixelOrder(info.format) : std::nullopt;
  if (!order || info.size.width == 0 || info.size.height == 0) {
    g_warning(
        "screen capture: the stream's pixel format %s is not one of BGRx, BGRA, "
        "RGBx, RGBA",
        raw ? spa_debug_type_find_short_name(spa_type_video_format, info.format)
            : "(not raw video)");
    lost = true;
    return;
  }
  format = *order;
  width = static_cast<int>(info.size.width);
  height = static_cast<int>(info.size.height);
  agreed = true;
  unsigned char buffer[256];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[] = {sharedMemoryBuffers(&builder)};
  pw_stream_update_params(stream, params, 1);
}

void PipeWireCapture::onProcess(void* self) {
  static_cast<PipeWireCapture*>(self)->keepNewest();
}

// Only the newest buffer counts: older ones go back to the stream at once.
void PipeWireCapture::keepNewest() {
  pw_buffer* newest = nullptr;
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
    if (newest) pw_stream_queue_buffer(stream, newest);
    newest = buffer;
  }
  if (!newest) return;
  sink->received.fetch_add(1);
  const spa_data& data = newest->buffer->datas[0];
  // An empty or corrupted buffer does not displace the held one, which a refresh can still show.
  if (!data.data || !data.chunk || data.chunk->size == 0 ||
      (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
    pw_stream_queue_buffer(stream, newest);
    return;
  }
  if (held) pw_stream_queue_buffer(stream, held);
  held = newest;
  fresh = true;
}

// An early return never clears the fresh flag, so a frame that is not yet due, or finds no free
// surface, is tried again on the next call.
void PipeWireCapture::step() {
  if (sink->refresh.exchange(false) && held) fresh = true;
  if (!held || !fresh || !agreed) return;
  const auto now = Clock::now();
  if (now < nextFrame) return wakeAt(nextFrame);
  // Every surface is out: the task that gives one back wakes the thread.
  auto frame = pool.acquire();
  if (!frame || !scaleInto(*frame)) return;
  post(std::move(frame));
  fresh = false;
  // Counted from this frame, not from the previous due time, so a pause is not followed by a
  // burst. With an interval of 16 ms, a frame posted at 100 ms makes one arriving at 105 ms wait
  // until 116 ms.
  nextFrame = now + interval;
}

bool PipeWireCapture::scaleInto(CaptureSurface& frame) {
  const spa_data& data = held->buffer->datas[0];
  // A stride of zero or less is taken as packed rows of 4 bytes a pixel. At 1920x1080 that is
  // 7,680 bytes a row, so at offset 0 the buffer needs a maxsize of at least 8,294,400 or the
  // frame is refused.
  const int stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
  if (static_cast<std::uint64_t>(data.chunk->offset) + static_cast<std::uint64_t>(stride) * height >
      data.maxsize)
    return false;
  const auto* pixels = static_cast<const std::uint8_t*>(data.data) + data.chunk->offset;
  // Out of the stream's buffer, which goes back to it with the next one: a box-filtered scale
  // reads no more than a copy would. Scaling does not care which byte is red.
  if (width == configuration.width && height == configuration.height)
    return libyuv::ARGBCopy(pixels, stride, frame.data(), frame.rowBytes(), width, height) == 0;
  return libyuv::ARGBScale(pixels, stride, width, height, frame.data(), frame.rowBytes(),
                           configuration.width, configuration.height, libyuv::kFilterBox) == 0;
}

// The task holds the surface: run or dropped, it gives it back to the pool and wakes the
// capture thread in case a frame waits for one.
void PipeWireCapture::post(std::shared_ptr<CaptureSurface> frame) {
  // The order is copied because the format may change before the task runs. The surface is let go
  // before the wake, or the woken thread could find the pool still empty.
  sink->queue.post([frame = std::move(frame), sink = sink, order = format]() mutable {
    sink->output(frame->sample(order));
    frame.reset();
    sink->wake();
  });
}

void PipeWireCapture::wakeAt(Clock::time_point when) {
  if (timer) return;
  const std::chrono::duration<double, std::milli> left =
      std::max(when - Clock::now(), Clock::duration::zero());
  // Rounded up, so 10.2 ms waits 11 and does not wake just short of the due time.
  timer = g_timeout_source_new(static_cast<guint>(std::ceil(left.count())));
  g_source_set_callback(timer, clearTimer, &timer, nullptr);
  g_source_attach(timer, sink->context);
  g_source_unref(timer);
}

}  // namespace velto::native

#include "platform/linux/wayland/portal/portal_capture_stream.h"

#include <gio/gio.h>

#include <chrono>

namespace velto::native {

namespace {

// A stream that agrees on no format in this time will not.
constexpr auto negotiationTime = std::chrono::seconds(5);

void onSessionClosed(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant*, void* closed) {
  static_cast<std::atomic<bool>*>(closed)->store(true);
}

gboolean wakeOnly(gpointer) {
  return G_SOURCE_REMOVE;
}

}  // namespace

PortalCaptureStream::PortalCaptureStream(std::unique_ptr<PortalSession> session,
                                         PortalSessionSlot& sessions,
                                         const StreamConfiguration& configuration,
                                         std::function<void()> stoppedWithError)
    : session(std::move(session)),
      sessions(sessions),
      configuration(configuration),
      stoppedWithError(std::move(stoppedWithError)),
      context(g_main_context_new()) {}

PortalCaptureStream::~PortalCaptureStream() {
  stopCapture();
  session.reset();
  g_main_context_unref(context);
}

bool PortalCaptureStream::addOutput(std::function<void(const Sample&)> output, TaskQueue& queue) {
  if (sink || !output || configuration.width <= 0 || configuration.height <= 0) return false;
  sink = std::make_shared<PortalFrameSink>(std::move(output), queue, context);
  return true;
}

void PortalCaptureStream::startCapture(std::function<void(bool started)> done) {
  if (started || !sink || stopping.load()) return done(false);
  started = true;
  sessions.hold(session);
  // A share whose output went away stops as one that failed.
  outputWatch = std::make_unique<SharedOutputWatch>(
      session->stream().width, session->stream().height,
      [sink = sink] { return sink->received.load(); },
      [this] {
        g_warning("screen share: the shared monitor went away");
        if (stoppedWithError) stoppedWithError();
      });
  worker = std::thread([this, done = std::move(done)] { capture(done); });
}

// The portal and the PipeWire daemon are reached from the worker only, so neither holds up
// the caller.
void PortalCaptureStream::capture(const std::function<void(bool)>& done) {
  g_main_context_push_thread_default(context);
  const guint watch = g_dbus_connection_signal_subscribe(
      session->connection(), "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Session",
      "Closed", session->handle().c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSessionClosed,
      &closed, nullptr);
  {
    PipeWireCapture pipewire(configuration, sink);
    const bool connected =
        pipewire.connect(session->openPipeWireRemote(), session->stream().node) &&
        negotiate(pipewire);
    // Known before the share is said to run, so that the first remote move lands right.
    if (connected) session->setVideoSize(pipewire.videoWidth(), pipewire.videoHeight());
    // A stop during start-up finds the capture started and ends it at once: a stop is no failure.
    done(connected || stopping.load());
    if (connected) g_debug("screen share: receiving the portal's stream");
    const bool failed = connected && !receive(pipewire) && !stopping.load();
    if (failed)
      g_warning("screen share: the portal's stream stopped %s",
                closed.load() ? "because the portal closed the session" : "with an error");
    else if (connected)
      g_debug("screen share: capture stopped");
    if (failed && stoppedWithError) stoppedWithError();
  }
  g_dbus_connection_signal_unsubscribe(session->connection(), watch);
  g_main_context_pop_thread_default(context);
}

bool PortalCaptureStream::negotiate(PipeWireCapture& pipewire) {
  GSource* limit = g_timeout_source_new(
      std::chrono::duration_cast<std::chrono::milliseconds>(negotiationTime).count());
  g_source_set_callback(limit, wakeOnly, nullptr, nullptr);
  g_source_attach(limit, context);
  while (!pipewire.negotiated() && !pipewire.failed() && !closed.load() && !stopping.load() &&
         !g_source_is_destroyed(limit))
    g_main_context_iteration(context, TRUE);
  g_source_destroy(limit);
  g_source_unref(limit);
  if (!pipewire.negotiated() && !stopping.load())
    g_warning(
        "screen capture: the PipeWire stream agreed on none of BGRx, BGRA, RGBx, RGBA in "
        "shared memory");
  return pipewire.negotiated() && !pipewire.failed() && !closed.load();
}

// Until stopped (true), or until the stream or the portal session ends (false).
bool PortalCaptureStream::receive(PipeWireCapture& pipewire) {
  while (!stopping.load()) {
    pipewire.step();
    if (pipewire.failed() || closed.load()) return false;
    g_main_context_iteration(context, TRUE);
  }
  return true;
}

void PortalCaptureStream::stopCapture() {
  outputWatch.reset();
  sessions.letGo(session.get());
  stopping.store(true);
  g_main_context_wakeup(context);
  if (worker.joinable()) worker.join();
}

void PortalCaptureStream::refresh() {
  if (!sink) return;
  sink->refresh.store(true);
  sink->wake();
}

}  // namespace velto::native

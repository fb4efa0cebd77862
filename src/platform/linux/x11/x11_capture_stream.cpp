/*
 * Runs one capture session on a worker thread and reports its start and any later failure through
 * callbacks. The sink made by addOutput is shared with that session, so an output must be added
 * before startCapture. Stopping sets an atomic flag, wakes the worker through the sink and joins
 * it. A stream runs once: neither `started` nor `stopping` is ever reset.
 */
#include "platform/linux/x11/x11_capture_stream.h"

#include <glib.h>

namespace velto::native {

X11CaptureStream::X11CaptureStream(std::string displayName, const ScreenDisplay& display,
                                   const StreamConfiguration& configuration,
                                   std::function<void()> stoppedWithError)
    : displayName(std::move(displayName)),
      display(display),
      configuration(configuration),
      stoppedWithError(std::move(stoppedWithError)) {}

X11CaptureStream::~X11CaptureStream() {
  // The worker uses this object's members, and destroying a joinable std::thread would terminate
  // the process.
  stopCapture();
}

bool X11CaptureStream::addOutput(std::function<void(const Sample&)> output, TaskQueue& queue) {
  if (sink || !output) return false;
  sink = std::make_shared<FrameSink>(std::move(output), queue);
  return true;
}

void X11CaptureStream::startCapture(std::function<void(bool started)> done) {
  // A refusal calls `done` on the caller's thread; otherwise the worker calls it.
  if (started || !sink || stopping.load()) return done(false);
  started = true;
  worker = std::thread([this, done = std::move(done)] { capture(done); });
}

// Connecting and preparing happen on the worker too, so a slow server never holds up the caller.
void X11CaptureStream::capture(const std::function<void(bool)>& done) {
  const auto session = CaptureSession::open(displayName, display, configuration, sink);
  if (!session)
    g_warning("screen share: cannot capture display %s", displayName.c_str());
  else
    g_debug("screen share: capturing %dx%d of display %s", display.width, display.height,
            displayName.c_str());
  // A stop during start-up finds the capture started and ends it at once: a stop is no failure.
  done(session != nullptr);
  if (!session) return;
  // A run that returns false counts as an error only if no stop was requested.
  const bool failed = !session->run(stopping) && !stopping.load();
  if (failed)
    g_warning("screen share: the capture of display %s stopped with an error", displayName.c_str());
  else
    g_debug("screen share: capture stopped");
  if (failed && stoppedWithError) stoppedWithError();
}

void X11CaptureStream::stopCapture() {
  stopping.store(true);
  // The flag is set before the signal, so the woken worker can see it.
  if (sink) sink->wake.signal();
  if (worker.joinable()) worker.join();
}

void X11CaptureStream::refresh() {
  if (!sink) return;
  sink->refresh.store(true);
  sink->wake.signal();
}

}  // namespace velto::native

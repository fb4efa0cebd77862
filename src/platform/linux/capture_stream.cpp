#include "platform/linux/capture_stream.h"

namespace velto::native {

X11CaptureStream::X11CaptureStream(std::string displayName, const ScreenDisplay& display,
                                   const StreamConfiguration& configuration,
                                   std::function<void()> stoppedWithError)
    : displayName(std::move(displayName)),
      display(display),
      configuration(configuration),
      stoppedWithError(std::move(stoppedWithError)) {}

X11CaptureStream::~X11CaptureStream() {
  stopCapture();
}

bool X11CaptureStream::addOutput(std::function<void(const Sample&)> output, TaskQueue& queue) {
  if (sink || !output) return false;
  sink = std::make_shared<FrameSink>(std::move(output), queue);
  return true;
}

void X11CaptureStream::startCapture(std::function<void(bool started)> done) {
  if (started || !sink || stopping.load()) return done(false);
  started = true;
  worker = std::thread([this, done = std::move(done)] { capture(done); });
}

// Connecting and preparing happen on the worker too, so a slow server never holds up the caller.
void X11CaptureStream::capture(const std::function<void(bool)>& done) {
  const auto session = CaptureSession::open(displayName, display, configuration, sink);
  // A stop during start-up finds the capture started and ends it at once: a stop is no failure.
  done(session != nullptr);
  if (session && !session->run(stopping) && !stopping.load() && stoppedWithError)
    stoppedWithError();
}

void X11CaptureStream::stopCapture() {
  stopping.store(true);
  if (sink) sink->wake.signal();
  if (worker.joinable()) worker.join();
}

void X11CaptureStream::refresh() {
  if (!sink) return;
  sink->refresh.store(true);
  sink->wake.signal();
}

}  // namespace velto::native

#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/capture.h"
#include "platform/linux/x11/x11_capture_session.h"

namespace velto::native {

// A stream of one X monitor, captured on a thread of its own. Its methods are for one
// owning thread, never the stream's callbacks.
class X11CaptureStream final : public CaptureStream {
 public:
  X11CaptureStream(std::string displayName, const ScreenDisplay& display,
                   const StreamConfiguration& configuration,
                   std::function<void()> stoppedWithError);
  ~X11CaptureStream() override;
  X11CaptureStream(const X11CaptureStream&) = delete;
  X11CaptureStream& operator=(const X11CaptureStream&) = delete;

  bool addOutput(std::function<void(const Sample&)> output, TaskQueue& queue) override;
  void startCapture(std::function<void(bool started)> done) override;
  void stopCapture() override;
  void refresh() override;

 private:
  void capture(const std::function<void(bool)>& done);

  const std::string displayName;
  const ScreenDisplay display;
  const StreamConfiguration configuration;
  const std::function<void()> stoppedWithError;
  std::shared_ptr<FrameSink> sink;
  bool started = false;
  std::atomic<bool> stopping{false};
  std::thread worker;
};

}  // namespace velto::native

#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/capture.h"
#include "platform/linux/wayland/portal/pipewire_capture.h"
#include "platform/linux/wayland/portal/portal_session.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"
#include "platform/linux/wayland/portal/shared_output_watch.h"

namespace velto::native {

// The stream of a granted portal session, received from PipeWire on a thread of its own.
// Its methods are for one owning thread, never the stream's callbacks. From its start to its
// stop, the session is remote input's: its devices, or the output it shows.
class PortalCaptureStream final : public CaptureStream {
 public:
  PortalCaptureStream(std::unique_ptr<PortalSession> session, PortalSessionSlot& sessions,
                      const StreamConfiguration& configuration,
                      std::function<void()> stoppedWithError);
  ~PortalCaptureStream() override;
  PortalCaptureStream(const PortalCaptureStream&) = delete;
  PortalCaptureStream& operator=(const PortalCaptureStream&) = delete;

  bool addOutput(std::function<void(const Sample&)> output, TaskQueue& queue) override;
  void startCapture(std::function<void(bool started)> done) override;
  void stopCapture() override;
  void refresh() override;

 private:
  void capture(const std::function<void(bool)>& done);
  bool negotiate(PipeWireCapture& pipewire);
  bool receive(PipeWireCapture& pipewire);

  std::shared_ptr<PortalSession> session;
  PortalSessionSlot& sessions;
  const StreamConfiguration configuration;
  const std::function<void()> stoppedWithError;
  GMainContext* context;
  std::shared_ptr<PortalFrameSink> sink;
  std::unique_ptr<SharedOutputWatch> outputWatch;
  bool started = false;
  std::atomic<bool> stopping{false};
  // Set on the capture thread when the portal closes the session.
  std::atomic<bool> closed{false};
  std::thread worker;
};

}  // namespace velto::native

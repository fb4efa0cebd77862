#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "platform/capture.h"
#include "platform/defaults.h"
#include "platform/linux/portal_session.h"
#include "platform/main_queue.h"

typedef struct _GCancellable GCancellable;

namespace velto::native {

// Display capture on Wayland: the ScreenCast portal grants one monitor, whose frames come
// from PipeWire. The grant is asked for with the shareable content, since only the granted
// stream tells the size; a restore token in the defaults store makes later grants silent.
class PortalScreenCapture final : public ScreenCapture {
 public:
  PortalScreenCapture(Defaults& defaults, MainQueue& mainQueue)
      : defaults(defaults), mainQueue(mainQueue) {}
  ~PortalScreenCapture() override;
  PortalScreenCapture(const PortalScreenCapture&) = delete;
  PortalScreenCapture& operator=(const PortalScreenCapture&) = delete;

  static constexpr const char* restoreTokenKey = "screenCastRestoreToken";

  // On the main thread: the stored token is read there.
  void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) override;
  std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display,
                                            const StreamConfiguration& configuration,
                                            std::function<void()> stoppedWithError) override;

 private:
  void ask(std::optional<std::string> token, GCancellable* cancel,
           const std::function<void(std::optional<ShareableContent>)>& done);
  void endAsking();

  Defaults& defaults;
  MainQueue& mainQueue;
  GCancellable* asking = nullptr;
  std::thread handshake;
  std::mutex lock;
  // The grant of the last answer, until a stream takes it or the next request replaces it.
  std::unique_ptr<PortalSession> granted;
};

}  // namespace velto::native

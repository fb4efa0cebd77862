#include "platform/linux/portal_capture.h"

#include <gio/gio.h>

#include "platform/linux/portal_capture_stream.h"

namespace velto::native {

PortalScreenCapture::~PortalScreenCapture() {
  endAsking();
}

// A request still waiting for the user is given up for the new one.
void PortalScreenCapture::endAsking() {
  if (asking) g_cancellable_cancel(asking);
  if (handshake.joinable()) handshake.join();
  if (asking) g_object_unref(asking);
  asking = nullptr;
}

void PortalScreenCapture::getShareableContent(
    std::function<void(std::optional<ShareableContent>)> done) {
  endAsking();
  {
    const std::lock_guard hold(lock);
    granted.reset();
  }
  asking = g_cancellable_new();
  handshake = std::thread([this, token = defaults.string(restoreTokenKey), cancel = asking,
                           done = std::move(done)] { ask(token, cancel, done); });
}

void PortalScreenCapture::ask(std::optional<std::string> token, GCancellable* cancel,
                              const std::function<void(std::optional<ShareableContent>)>& done) {
  auto session = PortalSession::open(token, cancel);
  if (!session) return done(std::nullopt);
  if (const auto& next = session->nextRestoreToken())
    mainQueue.post([&store = defaults, next = *next] { store.setString(restoreTokenKey, next); });
  const auto& stream = session->stream();
  ShareableContent content{{{stream.node, 0, 0, stream.width, stream.height}}, stream.node};
  {
    const std::lock_guard hold(lock);
    granted = std::move(session);
  }
  done(std::move(content));
}

std::unique_ptr<CaptureStream> PortalScreenCapture::makeStream(
    const ScreenDisplay& display, const StreamConfiguration& configuration,
    std::function<void()> stoppedWithError) {
  const std::lock_guard hold(lock);
  if (!granted || granted->stream().node != display.identifier) return nullptr;
  return std::make_unique<PortalCaptureStream>(std::move(granted), configuration,
                                               std::move(stoppedWithError));
}

}  // namespace velto::native

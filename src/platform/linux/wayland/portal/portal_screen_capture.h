#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/defaults.h"
#include "platform/linux/frames/capture_backend.h"
#include "platform/linux/wayland/portal/portal_session.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"
#include "platform/main_queue.h"

typedef struct _GCancellable GCancellable;

namespace velto::native {

// Display capture on Wayland: the portal grants one monitor, whose frames come from PipeWire.
// The grant is asked for with the shareable content, since only the granted stream tells the
// size; a restore token in the defaults store makes later grants silent where the portal
// gives one. A stream that runs puts its session in `sessions` for remote input.
class PortalScreenCapture final : public CaptureBackend {
 public:
  // `shares` is the kind of session a share opens: RemoteDesktop where the portal offers
  // keyboard and pointer.
  PortalScreenCapture(Defaults& defaults, MainQueue& mainQueue, PortalSessionSlot& sessions,
                      PortalSession::Kind shares = PortalSession::Kind::screenCast)
      : defaults(defaults), mainQueue(mainQueue), sessions(sessions), shares(shares) {}
  ~PortalScreenCapture() override;
  PortalScreenCapture(const PortalScreenCapture&) = delete;
  PortalScreenCapture& operator=(const PortalScreenCapture&) = delete;

  // The tokens by the kind of session that gave them; empty after a start that failed.
  static constexpr const char* restoreTokenKey = "screenCastRestoreToken";
  static constexpr const char* remoteRestoreTokenKey = "remoteDesktopRestoreToken";

  // On the main thread: the stored token is read there.
  void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) override;
  std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display,
                                            const StreamConfiguration& configuration,
                                            std::function<void()> stoppedWithError) override;
  // Whether a share of `kind` can start without a dialog: the last start gave a token and the
  // desktop still holds it. Main thread.
  bool grantKept(PortalSession::Kind kind) const;
  // Shows the portal's dialog in a session that ends as soon as it is answered, keeping the
  // token it gives; nothing while such a dialog is open already. Main thread.
  void askWithoutSharing();
  // Whether that dialog is still open.
  bool askingWithoutSharing() const { return !aloneAnswered.load(); }
  // Once the last share of its kind left a token (RemoteDesktop gives one from its version 2).
  bool screenAllowed() override { return grantKept(shares); }
  void askForScreen() override { askWithoutSharing(); }

 private:
  void ask(PortalSession::Tokens tokens, GCancellable* cancel,
           const std::function<void(std::optional<ShareableContent>)>& done);
  void remember(const PortalSession* session, GCancellable* cancel);
  void endAsking();
  PortalSession::Tokens storedTokens() const;

  Defaults& defaults;
  MainQueue& mainQueue;
  PortalSessionSlot& sessions;
  const PortalSession::Kind shares;
  GCancellable* asking = nullptr;
  std::thread handshake;
  std::mutex lock;
  // The grant of the last answer, until a stream takes it or the next request replaces it.
  std::unique_ptr<PortalSession> granted;
  GCancellable* askingAlone = nullptr;
  std::thread alone;
  std::atomic<bool> aloneAnswered{true};
};

}  // namespace velto::native

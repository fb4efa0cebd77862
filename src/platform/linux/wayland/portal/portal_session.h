#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace velto::native {

// A granted portal session of one monitor, on a bus connection of its own: the portal ends
// the session when the connection goes. Where the portal can also give keyboard and pointer
// it is a RemoteDesktop session with the screen cast in it, granted in one dialog; otherwise
// a ScreenCast session alone.
class PortalSession {
 public:
  struct Stream {
    std::uint32_t node = 0;
    int width = 0;
    int height = 0;
  };
  enum class Kind { screenCast, remoteDesktop };
  // Tokens from earlier grants of each kind, which skip the dialog.
  struct Tokens {
    std::optional<std::string> screenCast;
    std::optional<std::string> remoteDesktop;
  };
  // The portal's device types.
  static constexpr std::uint32_t keyboard = 1;
  static constexpr std::uint32_t pointer = 2;

  // Asks the portal for one monitor with the cursor drawn in, to be remembered until revoked
  // where the portal can. Null when the portal is missing, the user declined, or `cancel` was
  // triggered.
  static std::unique_ptr<PortalSession> open(const Tokens& tokens, GCancellable* cancel);
  // The RemoteDesktop interface's version when it offers both keyboard and pointer.
  static std::optional<std::uint32_t> remoteDesktopVersion(GDBusConnection* bus);
  ~PortalSession();
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  Kind kind() const { return sessionKind; }
  // The stream's size as the portal tells it, which some compositors give in logical pixels.
  const Stream& stream() const { return granted; }
  // The size of the stream's video frames, once the capture agreed on it; 0 until then. Set on
  // the capture's thread, read on the main thread.
  void setVideoSize(int width, int height) {
    videoWidth.store(width);
    videoHeight.store(height);
  }
  std::pair<int, int> videoSize() const { return {videoWidth.load(), videoHeight.load()}; }
  // The device types granted with the stream; none in a ScreenCast session.
  std::uint32_t devices() const { return grantedDevices; }
  // Whether the portal gave the session the desktop's clipboard (GNOME 48 does).
  bool clipboard() const { return clipboardEnabled; }
  // The token for the next grant, when the portal gave one.
  const std::optional<std::string>& nextRestoreToken() const { return restoreToken; }
  // A connected PipeWire socket for the granted stream, or -1.
  int openPipeWireRemote();
  GDBusConnection* connection() const { return bus; }
  const std::string& handle() const { return sessionHandle; }

 private:
  explicit PortalSession(GDBusConnection* bus) : bus(bus) {}
  bool handshake(const Tokens& tokens, GCancellable* cancel);
  bool create(const char* interface, GCancellable* cancel);
  bool selectDevices(std::uint32_t version, const std::optional<std::string>& token,
                     GCancellable* cancel);
  bool selectSources(const std::optional<std::string>& token, GCancellable* cancel);
  bool requestClipboard(GCancellable* cancel);
  bool start(const char* interface, GCancellable* cancel);

  GDBusConnection* bus;
  Kind sessionKind = Kind::screenCast;
  std::string sessionHandle;
  Stream granted;
  std::uint32_t grantedDevices = 0;
  bool clipboardEnabled = false;
  std::optional<std::string> restoreToken;
  std::atomic<int> videoWidth{0};
  std::atomic<int> videoHeight{0};
};

}  // namespace velto::native

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace velto::native {

// A granted ScreenCast portal session of one monitor, on a bus connection of its own: the
// portal ends the session when the connection goes.
class PortalSession {
 public:
  struct Stream {
    std::uint32_t node = 0;
    int width = 0;
    int height = 0;
  };
  // Asks the portal for one monitor with the cursor drawn in, to be remembered until revoked;
  // `restoreToken` from an earlier grant skips the dialog. Null when the portal is missing,
  // the user declined, or `cancel` was triggered.
  static std::unique_ptr<PortalSession> open(const std::optional<std::string>& restoreToken,
                                             GCancellable* cancel);
  ~PortalSession();
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  const Stream& stream() const { return granted; }
  // The token for the next grant, when the portal gave one.
  const std::optional<std::string>& nextRestoreToken() const { return restoreToken; }
  // A connected PipeWire socket for the granted stream, or -1.
  int openPipeWireRemote();
  GDBusConnection* connection() const { return bus; }
  const std::string& handle() const { return sessionHandle; }

 private:
  explicit PortalSession(GDBusConnection* bus) : bus(bus) {}
  bool handshake(const std::optional<std::string>& token, GCancellable* cancel);

  GDBusConnection* bus;
  std::string sessionHandle;
  Stream granted;
  std::optional<std::string> restoreToken;
};

}  // namespace velto::native

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/linux/dbus/session_inhibition.h"
#include "platform/linux/dbus/sleep_lock.h"
#include "platform/linux/wayland/portal/portal_inhibitor.h"
#include "platform/linux/wayland/wlr/surface_idle_inhibitor.h"

namespace velto::native {

// Keep-awake holds what each part of the desktop honours: the screen saver's inhibition, the
// session manager's against idleness and suspend (GNOME's idle suspend asks only it), and
// logind's lock against idle and sleep (its own idle action and other desktops ask it).
// Where neither session service answers, the desktop portal's inhibition and the compositor's
// own, for the windows that show, stand in for them. A service that comes onto the bus while
// an activity runs is asked then; an activity that holds nothing is not begun.
class DesktopKeepAwake {
 public:
  explicit DesktopKeepAwake(std::string applicationName)
      : applicationName(std::move(applicationName)) {}
  ~DesktopKeepAwake();
  DesktopKeepAwake(const DesktopKeepAwake&) = delete;
  DesktopKeepAwake& operator=(const DesktopKeepAwake&) = delete;

  // A token for `end`, or 0 when nothing could be held.
  std::uint64_t begin(const std::string& reason);
  void end(std::uint64_t token);

 private:
  // Each part lets go of what it holds when the activity goes.
  struct Activity {
    std::unique_ptr<SessionInhibition> screenSaver, sessionManager;
    std::unique_ptr<SleepLock> sleepLock;
    // The portal's inhibition, held while the activity lasts.
    std::unique_ptr<PortalInhibition> portal;
    // The compositor's own inhibition, for the windows that show.
    std::shared_ptr<SurfaceIdleInhibitor> surfaces;
  };
  std::string applicationName;
  std::map<std::uint64_t, Activity> activities;
  std::uint64_t lastToken = 0;
};

}  // namespace velto::native

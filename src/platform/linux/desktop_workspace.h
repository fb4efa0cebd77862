#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/dbus/session_inhibition.h"
#include "platform/linux/dbus/sleep_lock.h"
#include "platform/linux/wayland/portal/portal_inhibitor.h"
#include "platform/linux/wayland/wlr/surface_idle_inhibitor.h"
#include "platform/workspace.h"

namespace velto::native {

// Keep-awake holds what each part of the desktop honours: the screen saver's inhibition, the
// session manager's against idleness and suspend (GNOME's idle suspend asks only it), and
// logind's lock against idle and sleep (its own idle action and other desktops ask it).
// Where neither session service answers, the desktop portal's inhibition and the compositor's
// own, for the windows that show, stand in for them. A service that comes onto the bus while
// an activity runs is asked then; an activity that holds nothing is not begun.
class DesktopWorkspace final : public Workspace {
 public:
  DesktopWorkspace() = default;
  ~DesktopWorkspace() override;
  DesktopWorkspace(const DesktopWorkspace&) = delete;
  DesktopWorkspace& operator=(const DesktopWorkspace&) = delete;
  void openURL(const std::string& url) override;
  void openSettingsURL(const std::string& url) override;
  std::uint64_t beginActivity(std::uint64_t options, const std::string& reason) override;
  void endActivity(std::uint64_t token) override;
  void requestNotificationAuthorization(std::uint64_t options) override;
  void postNotification(const std::string& identifier, const std::string& title,
                        const std::string& body) override;
  bool launchNewInstance() override;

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
  std::map<std::uint64_t, Activity> activities;
  std::uint64_t lastToken = 0;
};

}  // namespace velto::native

#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/dbus/desktop_notifications.h"
#include "platform/linux/desktop/url_launcher.h"
#include "platform/linux/desktop_keep_awake.h"
#include "platform/linux/glib/instance_launcher.h"
#include "platform/workspace.h"

namespace velto::native {

// The desktop around the application, each part served by a class of its own.
class DesktopWorkspace final : public Workspace {
 public:
  DesktopWorkspace();
  void openURL(const std::string& url) override { urls.open(url); }
  // X11 desktops have no privacy settings pages to open.
  void openSettingsURL(const std::string&) override {}
  std::uint64_t beginActivity(std::uint64_t, const std::string& reason) override {
    return keepAwake.begin(reason);
  }
  void endActivity(std::uint64_t token) override { keepAwake.end(token); }
  // Linux desktops ask for no authorization before showing notifications.
  void requestNotificationAuthorization(std::uint64_t) override {}
  void postNotification(const std::string&, const std::string& title,
                        const std::string& body) override {
    notifications.post(title, body);
  }
  bool launchNewInstance() override { return instances.launch(); }

 private:
  UrlLauncher urls;
  DesktopKeepAwake keepAwake;
  DesktopNotifications notifications;
  InstanceLauncher instances;
};

}  // namespace velto::native

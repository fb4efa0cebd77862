#pragma once

#include <string>

namespace velto::native {

// Notifications through the session's notification server, under the application's name.
class DesktopNotifications {
 public:
  explicit DesktopNotifications(std::string applicationName)
      : applicationName(std::move(applicationName)) {}
  // Shows one at once; silent where there is no server.
  void post(const std::string& title, const std::string& body);

 private:
  std::string applicationName;
};

}  // namespace velto::native

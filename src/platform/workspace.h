#pragma once

#include <cstdint>
#include <string>

namespace velto {

// The desktop around the application. Main thread; failures are silent.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // Opens `url` with the user's default handler for it.
  virtual void openURL(const std::string& url) = 0;
  // Opens the system settings page that `url` names; nothing where no such page exists.
  virtual void openSettingsURL(const std::string& url) = 0;

  // Keeps the computer and its display from sleeping for idleness until `endActivity`.
  // Returns a token for `endActivity`, or 0 when no activity could be begun.
  virtual std::uint64_t beginActivity(std::uint64_t options, const std::string& reason) = 0;
  virtual void endActivity(std::uint64_t token) = 0;

  // Asks for the right to post notifications; the answer is not reported.
  virtual void requestNotificationAuthorization(std::uint64_t options) = 0;
  // Shows a notification at once. `identifier` is unique per notification.
  virtual void postNotification(const std::string& identifier, const std::string& title,
                                const std::string& body) = 0;
  // Starts a new instance of the application that runs beside this one. False on failure.
  virtual bool launchNewInstance() = 0;
};

}  // namespace velto

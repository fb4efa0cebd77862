#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/budget.h"
#include "bridge/envelope.h"
#include "platform/platform.h"
#include "text/json.h"

namespace velto {

class Page;

// The device and system commands: what the page learns of this computer, and what it asks
// of the desktop (clipboard, links, notifications, settings, windows, the application).
class System {
 public:
  System(std::weak_ptr<Page> app, Platform& platform);

  json::Value platformName(const Args&);
  json::Value version(const Args&);
  json::Value deviceName(const Args&);
  json::Value language(const Args&);
  json::Value deviceCodeCommand(const Args&);
  json::Value machineId(const Args&);
  json::Value keepAwake(const Args&);
  json::Value getClipboard(const Args&);
  json::Value setClipboard(const Args&);
  json::Value open(const Args&);
  json::Value dragWindow(const Args&);
  json::Value askNotifications(const Args&);
  json::Value notifyCommand(const Args&);
  json::Value touchAllowed(const Args&);
  json::Value screenAllowed(const Args&);
  json::Value openTouchSettings(const Args&);
  json::Value openScreenSettings(const Args&);
  json::Value restartCommand(const Args&);
  json::Value newTab(const Args&);
  json::Value exit(const Args&);

 private:
  std::string deviceCode();
  void notify(std::string_view title, std::string_view body);
  void settings(std::string_view anchor);
  void restart();

  std::weak_ptr<Page> app;
  Platform& system;
  Defaults& store;
  // The keep-awake activity's token while keep-awake is on.
  std::optional<std::uint64_t> awake;
  // Each opening starts a program and each notification stays with the desktop, so a page
  // asking without pause gets only a few.
  Budget launches;
  Budget notifications;
};

}  // namespace velto

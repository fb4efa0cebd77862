#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "tab/tab.h"

namespace velto {

// The application's delegate: owns the open tabs and turns application happenings into page
// events. Main thread only. Held by a shared_ptr so timers and callbacks can refer to it weakly.
class AppDelegate : public ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
 public:
  explicit AppDelegate(Platform& platform);

  static constexpr std::size_t tabLimit = 8;
  static constexpr double clipboardInterval = 0.7;

  // Every open tab in creation order; element 0 is the main tab once launched.
  std::vector<std::shared_ptr<Tab>> tabs;
  // The clipboard's change count as last seen by the clipboard watch.
  std::int64_t clipCount;

  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override;
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
  void applicationDidBecomeActive() override;

  // The tab whose window has the keyboard focus, else the main tab.
  std::shared_ptr<Tab> current() const;
  // Opens an extra tab next to the current one, unless the limit is reached.
  void newTab();
  // A page command of the menu bar: the current tab comes to the front and gets the command.
  void menuChosen(const MenuItem& item);

 private:
  // A tab whose page can ask this delegate for another tab.
  std::shared_ptr<Tab> makeTab(bool extra);
  void buildMenu();
  void watchClipboard();
  void sendToEveryTab(const std::string& script);

  Platform& system;
};

}  // namespace velto

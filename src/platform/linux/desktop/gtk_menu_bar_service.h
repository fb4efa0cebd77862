#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/menu.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GMenu GMenu;
typedef struct _GSimpleAction GSimpleAction;
typedef struct _GVariant GVariant;

namespace velto::native {

// The menu bar every tab window shows, built from the core's table as a GMenu with actions.
// Commands that act on "the active window" are window actions, so they reach the window the
// user pressed the key or opened the menu in.
class GtkMenuBarService final : public MenuBar {
 public:
  // `terminate` ends the application the way the application object does.
  GtkMenuBarService(GtkApplication* application, std::function<void()> terminate);
  ~GtkMenuBarService() override;
  GtkMenuBarService(const GtkMenuBarService&) = delete;
  GtkMenuBarService& operator=(const GtkMenuBarService&) = delete;
  void setMainMenu(std::vector<Submenu> menus,
                   std::function<void(const MenuItem&)> chosen) override;

 private:
  static void onWindowAdded(GtkApplication*, GtkWindow* window, GtkMenuBarService* self);
  static void onWindowRemoved(GtkApplication*, GtkWindow* window, GtkMenuBarService* self);
  static void onApplicationCommand(GSimpleAction* action, GVariant*, void* self);
  static void onPage(GSimpleAction*, GVariant* identifier, void* self);
  void addApplicationActions();
  void setAccelerators();
  void choosePage(const std::string& identifier);
  void listWindows();

  GtkApplication* application;
  std::function<void()> terminate;
  std::vector<Submenu> installed;
  std::function<void(const MenuItem&)> onChosen;
  // The tab windows in the order they opened, which the window list keeps.
  std::vector<GtkWindow*> windows;
  GMenu* windowList;
  std::vector<std::string> accelerated;
};

}  // namespace velto::native

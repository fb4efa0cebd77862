#pragma once

#include "platform/menu.h"

typedef struct _GtkApplication GtkApplication;

namespace velto::native {

// The menu bar every tab window shows, built from the core's table as a GMenu with actions.
class GtkMenuBarService final : public MenuBar {
 public:
  explicit GtkMenuBarService(GtkApplication* application);
  ~GtkMenuBarService() override;
  GtkMenuBarService(const GtkMenuBarService&) = delete;
  GtkMenuBarService& operator=(const GtkMenuBarService&) = delete;
  void setMainMenu(std::vector<Submenu> menus, std::function<void(const MenuItem&)> chosen) override;

 private:
  GtkApplication* application;
  std::vector<Submenu> installed;
  std::function<void(const MenuItem&)> onChosen;
};

}  // namespace velto::native

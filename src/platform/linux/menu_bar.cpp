#include "platform/linux/menu_bar.h"

#include <gtk/gtk.h>

namespace velto::native {

GtkMenuBarService::GtkMenuBarService(GtkApplication* app) : application(app) {}

GtkMenuBarService::~GtkMenuBarService() = default;

void GtkMenuBarService::setMainMenu(std::vector<Submenu> menus,
                                    std::function<void(const MenuItem&)> chosen) {
  installed = std::move(menus);
  onChosen = std::move(chosen);
}

}  // namespace velto::native

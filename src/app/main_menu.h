#pragma once

#include <vector>

#include "platform/menu.h"

namespace velto {

// The application's menu bar: seven submenus, page commands and the platform's standard ones.
std::vector<Submenu> mainMenu();

}  // namespace velto

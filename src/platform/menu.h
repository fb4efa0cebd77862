#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velto {

// The platform's own commands that a menu item may carry instead of a page command.
enum class StandardAction {
  none,  // a page command: choosing it calls the menu bar's `chosen` callback
  hide,
  terminate,
  performClose,
  undo,
  cut,
  copy,
  paste,
  selectAll,
  toggleFullScreen,
  performMiniaturize,
  performZoom,
};

constexpr std::uint64_t commandModifier = 0x100000;
constexpr std::uint64_t controlModifier = 0x40000;

struct MenuItem {
  std::string title;
  // One lower-case character, or empty for an item without a key equivalent.
  std::string key;
  std::uint64_t modifiers = commandModifier;
  StandardAction action = StandardAction::none;
  // The page command's identifier; absent for standard items.
  std::optional<std::string> identifier;
  bool separator = false;
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
  // The platform lists the open windows in this submenu.
  bool windowsMenu = false;
};

// The application's menu bar. Main thread only.
class MenuBar {
 public:
  virtual ~MenuBar() = default;
  // Installs `menus` as the main menu, in order. Choosing an item whose action is
  // StandardAction::none calls `chosen` with that item; standard items are handled by the
  // platform and never reach `chosen`.
  virtual void setMainMenu(std::vector<Submenu> menus,
                           std::function<void(const MenuItem&)> chosen) = 0;
};

}  // namespace velto

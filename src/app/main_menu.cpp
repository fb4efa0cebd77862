/*
 * Builds the menu bar as plain data, with no platform calls. Three small helpers make the items:
 * one for commands known by an identifier, one for the platform's standard actions and one for
 * dividing lines. An item carries either an identifier or a standard action, and a separator is
 * marked by its flag alone. The result is a new value on each call, with submenus and items in
 * display order.
 */
#include "app/main_menu.h"

namespace velto {

namespace {

// Values are given by position, so their order must match the members of MenuItem. An item without
// a key, such as Zoom In, still carries the command modifier.
MenuItem page(std::string title, std::string identifier, std::string key = "") {
  return {std::move(title),     std::move(key),        commandModifier,
          StandardAction::none, std::move(identifier), false};
}

// Has no identifier; the action alone says what the item does. Enter Full Screen is the one item
// that passes its own modifiers, adding control to command.
MenuItem standard(std::string title, StandardAction action, std::string key = "",
                  std::uint64_t modifiers = commandModifier) {
  return {std::move(title), std::move(key), modifiers, action, std::nullopt, false};
}

MenuItem separator() {
  MenuItem item;
  item.separator = true;
  return item;
}

}  // namespace

std::vector<Submenu> mainMenu() {
  using A = StandardAction;
  // Identifiers must differ from one another, since they are what tells page items apart.
  return {
      {"Tumo Velto",
       {page("Settings...", "settings", ","), separator(),
        standard("Hide Tumo Velto", A::hide, "h"), separator(),
        standard("Quit Tumo Velto", A::terminate, "q")}},
      {"File",
       {page("New Connection", "home", "n"), page("New Session Tab", "newtab", "t"),
        page("File Manager", "files"), page("Disconnect", "end"), separator(),
        page("Copy My ID and Password", "copymine"),
        page("Set Unattended Access Password...", "unatt"),
        page("Open Screenshots Folder", "shots"), page("Open Recordings Folder", "recs"),
        page("View Logs", "viewlogs"), page("Prepare Logs for Support", "preplogs"),
        page("Restart Tumo Velto", "restart"), separator(),
        standard("Close Window", A::performClose, "w")}},
      {"Edit",
       {standard("Undo", A::undo, "z"), standard("Cut", A::cut, "x"),
        standard("Copy", A::copy, "c"), standard("Paste", A::paste, "v"),
        standard("Select All", A::selectAll, "a")}},
      {"View",
       {page("Fit to Window", "fit"), page("Zoom In", "zin"), page("Zoom Out", "zout"), separator(),
        standard("Enter Full Screen", A::toggleFullScreen, "f",
                 commandModifier | controlModifier)}},
      {"Session",
       {page("Control / View Only", "ctl"), page("Keys", "keys"), page("Chat", "chat"),
        page("Call", "call"), page("Record", "rec"), page("Screenshot", "shot"), separator(),
        page("Send Ctrl+Alt+Del", "cad"), page("Lock Computer", "lockpc")}},
      {"Window",
       {standard("Minimize", A::performMiniaturize, "m"), standard("Zoom", A::performZoom)},
       true},
      {"Help",
       {page("Tumo Velto Help", "help"), page("Quick Start", "quick"),
        page("Keyboard Shortcuts", "mackeys")}},
  };
}

}  // namespace velto

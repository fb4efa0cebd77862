/*
 * Turns a table of submenus into a GTK menu bar and carries out what the user picks from it. Menu
 * items hold only action names, so a click or an accelerator reaches its handler through GTK's
 * action maps: "app" actions sit on the application, "win" ones on each window and act on that
 * window. Items without a standard action share one "page" action, whose string target finds the
 * item again in the installed table. The list of open windows is a single live menu model, rebuilt
 * when a window is added, removed, renamed, shown or hidden.
 */
#include "platform/linux/desktop/gtk_menu_bar_service.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <string_view>

#include "platform/linux/desktop/gtk_app_window.h"

namespace velto::native {

namespace {

using A = StandardAction;

struct Command {
  StandardAction action;
  // "win" commands act on the window the user acted in, "app" ones on the application.
  std::string_view scope;
  const char* name;
};

// Registration, menu items and dispatch all read this table, so A::copy is "win.copy" in each
// place. A new "win" row also needs a case in perform or editingCommand, and a new "app" row a
// branch in onApplicationCommand; without it the item can be chosen but does nothing.
constexpr std::array commands{
    Command{A::hide, "app", "hide"},
    Command{A::terminate, "app", "quit"},
    Command{A::performClose, "win", "close"},
    Command{A::undo, "win", "undo"},
    Command{A::cut, "win", "cut"},
    Command{A::copy, "win", "copy"},
    Command{A::paste, "win", "paste"},
    Command{A::selectAll, "win", "select-all"},
    Command{A::toggleFullScreen, "win", "fullscreen"},
    Command{A::performMiniaturize, "win", "minimize"},
    Command{A::performZoom, "win", "zoom"},
};

const Command* commandNamed(std::string_view scope, std::string_view name) {
  for (const Command& command : commands)
    if (command.scope == scope && command.name == name) return &command;
  return nullptr;
}

// A page item becomes the shared action with its identifier as the target, such as
// app.page::settings, and a standard one its scope and name, such as win.copy. An action with no
// row gives an empty string.
std::string detailedAction(const MenuItem& item) {
  if (item.action == A::none) {
    GVariant* target =
        g_variant_ref_sink(g_variant_new_string(item.identifier.value_or("").c_str()));
    gchar* name = g_action_print_detailed_name("app.page", target);
    std::string detailed = name;
    g_free(name);
    g_variant_unref(target);
    return detailed;
  }
  for (const Command& command : commands)
    if (command.action == item.action) return std::string(command.scope) + "." + command.name;
  return {};
}

// Command is the desktop's primary modifier; Command-Control-F, full screen, is the desktop's
// own full-screen key.
std::string accelerator(const MenuItem& item) {
  if (item.key.empty()) return {};
  if (item.modifiers == (commandModifier | controlModifier) && item.key == "f") return "F11";
  const unsigned key = gdk_unicode_to_keyval(g_utf8_get_char(item.key.c_str()));
  // Either modifier, or both, gives Control: Command with "c" becomes Control+C, while a key with
  // neither stays bare.
  const auto modifiers =
      item.modifiers & (commandModifier | controlModifier) ? GDK_CONTROL_MASK : GdkModifierType(0);
  gchar* name = gtk_accelerator_name(key, modifiers);
  std::string text = name;
  g_free(name);
  return text;
}

// Menu labels take underscores as mnemonic marks; titles are shown as they are.
std::string label(std::string_view title) {
  std::string text;
  for (const char c : title) {
    // Doubling keeps it literal: "a_b" becomes "a__b", which GTK draws as "a_b".
    if (c == '_') text += '_';
    text += c;
  }
  return text;
}

void appendItem(GMenu* section, const MenuItem& item) {
  GMenuItem* entry = g_menu_item_new(label(item.title).c_str(), nullptr);
  g_menu_item_set_detailed_action(entry, detailedAction(item).c_str());
  g_menu_append_item(section, entry);
  g_object_unref(entry);
}

// Separators become section breaks, which GTK draws as separator lines.
GMenu* menuOf(const std::vector<MenuItem>& items) {
  GMenu* menu = g_menu_new();
  GMenu* section = nullptr;
  for (const MenuItem& item : items) {
    // The first item opens a section even without a separator, and each separator opens the next:
    // a, separator, b, c gives {a} and {b, c}.
    if (!section || item.separator) {
      section = g_menu_new();
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
    }
    if (!item.separator) appendItem(section, item);
  }
  return menu;
}

void toggleFullScreen(GtkWindow* window) {
  // A window that is not realized has no surface yet and counts as not full screen.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  const bool full = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
  if (full)
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

const char* editingCommand(StandardAction action) {
  switch (action) {
    case A::undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case A::cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case A::copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case A::paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case A::selectAll:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      return nullptr;
  }
}

// A tab window's content is its web view, which edits whatever has the focus in its page.
void edit(GtkWindow* window, const char* command) {
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  if (content && WEBKIT_IS_WEB_VIEW(content))
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(content), command);
}

void perform(GtkWindow* window, StandardAction action) {
  switch (action) {
    case A::performClose:
      // Asks rather than destroys: the window gets a delete-event, which GtkAppWindow answers by
      // hiding itself.
      gtk_window_close(window);
      return;
    case A::toggleFullScreen:
      toggleFullScreen(window);
      return;
    case A::performMiniaturize:
      gtk_window_iconify(window);
      return;
    case A::performZoom:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      return;
    default:
      if (const char* command = editingCommand(action)) edit(window, command);
  }
}

// One handler serves each window action: the action's own name leads back to its row, and the user
// data is the window it was registered on.
void onWindowCommand(GSimpleAction* action, GVariant*, void* window) {
  if (const Command* command = commandNamed("win", g_action_get_name(G_ACTION(action))))
    perform(GTK_WINDOW(window), command->action);
}

void onPresentWindow(GSimpleAction*, GVariant* id, void* application) {
  // Looked up by id instead of held as a pointer, so an entry that outlived its window finds null
  // and nothing happens.
  GtkWindow* window =
      gtk_application_get_window_by_id(GTK_APPLICATION(application), g_variant_get_uint32(id));
  if (window) presentNow(window);
}

using Activate = void (*)(GSimpleAction*, GVariant*, gpointer);

// The entry can live on the stack because GIO creates the action from it at once; `data` is kept
// as a bare pointer and has to outlive the action.
void addCommands(GActionMap* map, std::string_view scope, Activate activate, void* data) {
  for (const Command& command : commands) {
    if (command.scope != scope) continue;
    const GActionEntry entry{command.name, activate, nullptr, nullptr, nullptr, {}};
    g_action_map_add_action_entries(map, &entry, 1, data);
  }
}

}  // namespace

// Windows are heard of only through "window-added", so the service has to exist before the first
// one is added to the application.
GtkMenuBarService::GtkMenuBarService(GtkApplication* app,
                                     std::function<void()> terminateApplication)
    : application(app), terminate(std::move(terminateApplication)), windowList(g_menu_new()) {
  addApplicationActions();
  g_signal_connect(application, "window-added", G_CALLBACK(&GtkMenuBarService::onWindowAdded),
                   this);
  g_signal_connect(application, "window-removed", G_CALLBACK(&GtkMenuBarService::onWindowRemoved),
                   this);
}

// The application and its windows can outlive the service, so every handler and action that
// carries `this` is taken off them. The "win" actions stay, since their data is the window itself.
GtkMenuBarService::~GtkMenuBarService() {
  for (GtkWindow* window : windows) g_signal_handlers_disconnect_by_data(window, this);
  g_signal_handlers_disconnect_by_data(application, this);
  for (const Command& command : commands)
    if (command.scope == "app") g_action_map_remove_action(G_ACTION_MAP(application), command.name);
  g_action_map_remove_action(G_ACTION_MAP(application), "page");
  g_action_map_remove_action(G_ACTION_MAP(application), "present-window");
  g_object_unref(windowList);
}

void GtkMenuBarService::addApplicationActions() {
  addCommands(G_ACTION_MAP(application), "app", &GtkMenuBarService::onApplicationCommand, this);
  const GActionEntry page{"page", &GtkMenuBarService::onPage, "s", nullptr, nullptr, {}};
  g_action_map_add_action_entries(G_ACTION_MAP(application), &page, 1, this);
  const GActionEntry present{"present-window", &onPresentWindow, "u", nullptr, nullptr, {}};
  g_action_map_add_action_entries(G_ACTION_MAP(application), &present, 1, application);
}

void GtkMenuBarService::setMainMenu(std::vector<Submenu> menus,
                                    std::function<void(const MenuItem&)> chosen) {
  installed = std::move(menus);
  onChosen = std::move(chosen);
  GMenu* bar = g_menu_new();
  for (const Submenu& submenu : installed) {
    GMenu* menu = menuOf(submenu.items);
    // The same model is shared, not copied, so listWindows changes the menu on screen without
    // building the bar again.
    if (submenu.windowsMenu) g_menu_append_section(menu, nullptr, G_MENU_MODEL(windowList));
    g_menu_append_submenu(bar, label(submenu.title).c_str(), G_MENU_MODEL(menu));
    g_object_unref(menu);
  }
  // Every application window shows the application's menu bar, also those made later.
  gtk_application_set_menubar(application, G_MENU_MODEL(bar));
  g_object_unref(bar);
  setAccelerators();
}

void GtkMenuBarService::setAccelerators() {
  const char* const none[] = {nullptr};
  // Accelerators belong to the action names, not to the menu model, so those of the previous table
  // would go on working unless cleared first.
  for (const std::string& action : accelerated)
    gtk_application_set_accels_for_action(application, action.c_str(), none);
  accelerated.clear();
  for (const Submenu& submenu : installed) {
    for (const MenuItem& item : submenu.items) {
      const std::string keys = item.separator ? std::string() : accelerator(item);
      if (keys.empty()) continue;
      accelerated.push_back(detailedAction(item));
      const char* const accels[] = {keys.c_str(), nullptr};
      gtk_application_set_accels_for_action(application, accelerated.back().c_str(), accels);
    }
  }
}

void GtkMenuBarService::onApplicationCommand(GSimpleAction* action, GVariant*, void* data) {
  auto* self = static_cast<GtkMenuBarService*>(data);
  const Command* command = commandNamed("app", g_action_get_name(G_ACTION(action)));
  if (command && command->action == A::terminate) self->terminate();
  if (command && command->action == A::hide) {
    for (GList* item = gtk_application_get_windows(self->application); item; item = item->next)
      gtk_window_iconify(GTK_WINDOW(item->data));
  }
}

void GtkMenuBarService::onPage(GSimpleAction*, GVariant* identifier, void* data) {
  static_cast<GtkMenuBarService*>(data)->choosePage(g_variant_get_string(identifier, nullptr));
}

void GtkMenuBarService::choosePage(const std::string& identifier) {
  for (const Submenu& submenu : installed) {
    for (const MenuItem& item : submenu.items) {
      // An item without an identifier never matches, and of two with the same one the first wins.
      if (item.separator || item.action != A::none || item.identifier != identifier) continue;
      // The callback may install another table, which would free this one under it.
      const MenuItem picked = item;
      // Copied too, since setMainMenu assigns onChosen and would destroy the function while it
      // runs.
      const auto chosen = onChosen;
      if (chosen) chosen(picked);
      return;
    }
  }
}

void GtkMenuBarService::onWindowAdded(GtkApplication*, GtkWindow* window, GtkMenuBarService* self) {
  // Other windows have neither an action map for "win" nor the id the window list needs.
  if (!GTK_IS_APPLICATION_WINDOW(window)) return;
  addCommands(G_ACTION_MAP(window), "win", &onWindowCommand, window);
  self->windows.push_back(window);
  // Closing a window only hides it, so visibility has to be followed as well as the title.
  for (const char* change : {"notify::title", "notify::visible"})
    g_signal_connect_swapped(
        window, change, G_CALLBACK(+[](GtkMenuBarService* service) { service->listWindows(); }),
        self);
  self->listWindows();
}

void GtkMenuBarService::onWindowRemoved(GtkApplication*, GtkWindow* window,
                                        GtkMenuBarService* self) {
  // From here on, changes of title or visibility must not reach the service, which may be gone
  // before the window is.
  g_signal_handlers_disconnect_by_data(window, self);
  std::erase(self->windows, window);
  self->listWindows();
}

void GtkMenuBarService::listWindows() {
  g_menu_remove_all(windowList);
  for (GtkWindow* window : windows) {
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    const char* title = gtk_window_get_title(window);
    GMenuItem* entry = g_menu_item_new(label(title ? title : "").c_str(), nullptr);
    const unsigned id = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window));
    // The entry takes over the floating variant, so nothing is left to release here.
    g_menu_item_set_action_and_target_value(entry, "app.present-window", g_variant_new_uint32(id));
    g_menu_append_item(windowList, entry);
    g_object_unref(entry);
  }
}

}  // namespace velto::native

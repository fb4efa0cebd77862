#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host_page.h"
#include "platform/linux/desktop/gtk_app_window.h"

// After every other header: Xlib's macros (None, Bool, Status) would clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace velto::testing {
namespace {

GtkApplication* gtkApplication() {
  return linuxPlatform().gtkApplication();
}

// The label as GTK draws it: an underscore marks the next character as the mnemonic, a
// doubled one stands for itself.
std::string labelOf(GMenuModel* menu, int index) {
  gchar* label = nullptr;
  g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &label);
  std::string shown;
  for (const char* c = label ? label : ""; *c; ++c) {
    if (*c == '_' && *++c == '\0') break;
    shown += *c;
  }
  g_free(label);
  return shown;
}

// A submenu as the user reads it: "item, item / item", a slash where a separator is drawn.
std::string describe(GMenuModel* submenu) {
  std::string text;
  for (int s = 0; s < g_menu_model_get_n_items(submenu); ++s) {
    GMenuModel* section = g_menu_model_get_item_link(submenu, s, G_MENU_LINK_SECTION);
    if (s > 0) text += " / ";
    for (int i = 0; section && i < g_menu_model_get_n_items(section); ++i)
      text += (i > 0 ? ", " : "") + labelOf(section, i);
    if (section) g_object_unref(section);
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> describeBar() {
  GMenuModel* bar = gtk_application_get_menubar(gtkApplication());
  std::vector<std::pair<std::string, std::string>> menus;
  for (int i = 0; bar && i < g_menu_model_get_n_items(bar); ++i) {
    GMenuModel* submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
    menus.emplace_back(labelOf(bar, i), describe(submenu));
    g_object_unref(submenu);
  }
  return menus;
}

// What choosing an item does: its action ("app.x" or "win.x") with its target, if any.
struct ItemAction {
  std::string name;
  GVariant* target = nullptr;
  ~ItemAction() {
    if (target) g_variant_unref(target);
  }
};

bool findItem(GMenuModel* menu, const std::string& label, ItemAction& found) {
  for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
    gchar* action = nullptr;
    // Submenu titles have no action: only items that can be chosen match.
    if (g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &action) &&
        labelOf(menu, i) == label) {
      found.name = action;
      g_free(action);
      found.target =
          g_menu_model_get_item_attribute_value(menu, i, G_MENU_ATTRIBUTE_TARGET, nullptr);
      return true;
    }
    g_free(action);
    for (const char* link : {G_MENU_LINK_SUBMENU, G_MENU_LINK_SECTION}) {
      GMenuModel* inner = g_menu_model_get_item_link(menu, i, link);
      const bool inside = inner && findItem(inner, label, found);
      if (inner) g_object_unref(inner);
      if (inside) return true;
    }
  }
  return false;
}

GtkWidget* widgetOf(Tab& tab) {
  return static_cast<native::GtkAppWindow&>(*tab.window).widget();
}

// Chooses the item as its menu in `tab`'s window would: window actions go to that window.
void choose(Tab& tab, const std::string& label) {
  ItemAction item;
  ASSERT_TRUE(findItem(gtk_application_get_menubar(gtkApplication()), label, item)) << label;
  const bool windowScoped = item.name.starts_with("win.");
  GActionGroup* group =
      windowScoped ? G_ACTION_GROUP(widgetOf(tab)) : G_ACTION_GROUP(gtkApplication());
  g_action_group_activate_action(group, item.name.substr(4).c_str(), item.target);
}

std::string acceleratorOf(const std::string& label) {
  ItemAction item;
  if (!findItem(gtk_application_get_menubar(gtkApplication()), label, item)) return "<no item>";
  gchar* detailed = g_action_print_detailed_name(item.name.c_str(), item.target);
  gchar** accels = gtk_application_get_accels_for_action(gtkApplication(), detailed);
  std::string text = accels[0] ? accels[0] : "";
  g_strfreev(accels);
  g_free(detailed);
  return text;
}

// The bar is an internal child of the window, beside the web view.
bool showsMenuBar(GtkWidget* window) {
  bool shown = false;
  gtk_container_forall(
      GTK_CONTAINER(window),
      +[](GtkWidget* child, void* found) {
        if (GTK_IS_MENU_BAR(child) && gtk_widget_get_mapped(child))
          *static_cast<bool*>(found) = true;
      },
      &shown);
  return shown;
}

// Stands in for the window manager Xvfb lacks: hears what windows ask of it and can grant
// a state the way a window manager would.
class WindowManagerSpy {
 public:
  WindowManagerSpy() : display(XOpenDisplay(nullptr)) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
  }
  ~WindowManagerSpy() { XCloseDisplay(display); }
  WindowManagerSpy(const WindowManagerSpy&) = delete;
  WindowManagerSpy& operator=(const WindowManagerSpy&) = delete;

  // Waits for `window` to ask for `request` ("add ATOM...", "remove ATOM...", "iconify"),
  // and takes it off the requests not yet looked at.
  bool heard(::Window window, const std::string& request) {
    return spinUntil(
        [&] {
          while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage)
              unseen.emplace_back(event.xclient.window, describe(event.xclient));
          }
          return std::erase(unseen, std::pair(window, request)) > 0;
        },
        5);
  }

  void grant(::Window window, const std::vector<std::string>& states) {
    std::vector<Atom> atoms;
    for (const auto& state : states) atoms.push_back(XInternAtom(display, state.c_str(), False));
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    XFlush(display);
  }

 private:
  std::string atomName(long atom) {
    char* name = XGetAtomName(display, static_cast<Atom>(atom));
    std::string text = name;
    XFree(name);
    return text;
  }

  std::string describe(const XClientMessageEvent& message) {
    const std::string type = atomName(static_cast<long>(message.message_type));
    if (type == "WM_CHANGE_STATE") return message.data.l[0] == IconicState ? "iconify" : type;
    if (type != "_NET_WM_STATE") return type;
    std::string text = message.data.l[0] == 1   ? "add"
                       : message.data.l[0] == 0 ? "remove"
                                                : "toggle";
    for (int i = 1; i < 3; ++i)
      if (message.data.l[i]) text += " " + atomName(message.data.l[i]);
    return text;
  }

  Display* display;
  std::vector<std::pair<::Window, std::string>> unseen;
};

// Key presses here stamp the host's last user time, and a focused window going away makes the
// X server stamp the focus change later still; windows presented afterwards with that user time
// would then not get the focus. Catching it up with the server's clock leaves no such trace.
void catchUpUserTime() {
  GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(probe);
  GdkWindow* window = gtk_widget_get_window(probe);
  gdk_x11_window_set_user_time(window, gdk_x11_get_server_time(window));
  gtk_widget_destroy(probe);
}

::Window xidOf(Tab& tab) {
  return gdk_x11_window_get_xid(gtk_widget_get_window(widgetOf(tab)));
}

class MenuTest : public HostPageTest {
 protected:
  void TearDown() override {
    HostPageTest::TearDown();
    catchUpUserTime();
  }
  // Without a window manager, only presenting gives a window the keyboard focus.
  static bool focus(Tab& tab) {
    tab.window->makeKeyAndOrderFront();
    return spinUntil([&] { return tab.window->isKeyWindow(); }, 5);
  }
  static bool press(const std::string& keys) {
    return shell("xdotool key --clearmodifiers " + keys) == 0;
  }
  static bool pageGot(Tab& tab, const std::string& menuEvents) {
    return spinUntil([&] { return evaluate(tab, "events.menu") == menuEvents; }, 5);
  }
  // The page records the keys it is given ("ctrl+w") and prevents the default of those with
  // Control whose letters are in `kept`.
  static bool listenForKeys(Tab& tab, const std::string& kept) {
    return evaluate(tab,
                    "(() => { window.keys = []; document.addEventListener('keydown', (e) => {"
                    " if (e.key === 'Control') return;"
                    " keys.push((e.ctrlKey ? 'ctrl+' : '') + e.key);"
                    " if (e.ctrlKey && '" +
                        kept +
                        "'.includes(e.key)) e.preventDefault(); });"
                        " return 1; })()") == "1";
  }
  // Keys reach the host in order, and the host hands a key back to the window only after the
  // page is done with the one before: once the page saw `last`, every earlier key had its way.
  static bool pageSawKeys(Tab& tab, const std::string& keys) {
    return spinUntil([&] { return evaluate(tab, "keys") == keys; }, 5);
  }
};

TEST_F(MenuTest, BarShowsTheTableInOrderWithSeparators) {
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Tumo Velto", "Settings... / Hide Tumo Velto / Quit Tumo Velto"},
      {"File",
       "New Connection, New Session Tab, File Manager, Disconnect / Copy My ID and Password, "
       "Set Unattended Access Password..., Open Screenshots Folder, Open Recordings Folder, "
       "View Logs, Prepare Logs for Support, Restart Tumo Velto / Close Window"},
      {"Edit", "Undo, Cut, Copy, Paste, Select All"},
      {"View", "Fit to Window, Zoom In, Zoom Out / Enter Full Screen"},
      {"Session",
       "Control / View Only, Keys, Chat, Call, Record, Screenshot / "
       "Send Ctrl+Alt+Del, Lock Computer"},
      {"Window", "Minimize, Zoom / Tumo Velto"},
      {"Help", "Tumo Velto Help, Quick Start, Keyboard Shortcuts"},
  };
  EXPECT_EQ(describeBar(), expected);
}

// The main window exists before the bar is installed, extra ones only after.
TEST_F(MenuTest, EveryTabWindowShowsTheBar) {
  auto extra = openTab();
  for (Tab* tab : {&mainTab(), extra.get()})
    EXPECT_TRUE(spinUntil([&] { return showsMenuBar(widgetOf(*tab)); }, 5));
}

TEST_F(MenuTest, KeyEquivalentsUseTheDesktopsKeys) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Settings...", "<Primary>comma"},
      {"Hide Tumo Velto", "<Primary>h"},
      {"Quit Tumo Velto", "<Primary>q"},
      {"New Connection", "<Primary>n"},
      {"New Session Tab", "<Primary>t"},
      {"Close Window", "<Primary>w"},
      {"Undo", "<Primary>z"},
      {"Cut", "<Primary>x"},
      {"Copy", "<Primary>c"},
      {"Paste", "<Primary>v"},
      {"Select All", "<Primary>a"},
      {"Enter Full Screen", "F11"},
      {"Minimize", "<Primary>m"},
      {"Zoom", ""},
      {"File Manager", ""},
      {"Lock Computer", ""},
  };
  for (const auto& [label, accelerator] : cases)
    EXPECT_EQ(acceleratorOf(label), accelerator) << label;
}

TEST_F(MenuTest, PageCommandKeyReachesThePage) {
  ASSERT_TRUE(focus(mainTab()));
  ASSERT_TRUE(press("ctrl+n"));
  EXPECT_TRUE(pageGot(mainTab(), R"(["home"])"));
}

TEST_F(MenuTest, NewSessionTabKeyOpensATabWithoutAPageEvent) {
  ASSERT_TRUE(focus(mainTab()));
  ASSERT_TRUE(press("ctrl+t"));
  ASSERT_TRUE(spinUntil([&] { return delegate->tabs.size() == 2; }, 5));
  ASSERT_TRUE(waitForPage(*delegate->tabs[1]));
  spinFor(0.3);
  EXPECT_EQ(evaluate(mainTab(), "events.menu"), "[]");
  EXPECT_EQ(evaluate(*delegate->tabs[1], "events.menu"), "[]");
}

TEST_F(MenuTest, PageCommandReachesOnlyTheFocusedTab) {
  auto extra = openTab();
  ASSERT_TRUE(focus(*extra));
  choose(*extra, "Lock Computer");
  EXPECT_TRUE(pageGot(*extra, R"(["lockpc"])"));
  EXPECT_EQ(evaluate(mainTab(), "events.menu"), "[]");
}

TEST_F(MenuTest, WindowMenuListsTheShownWindows) {
  const auto windowList = [] { return describeBar().at(5).second; };
  auto extra = openTab();
  ASSERT_TRUE(
      spinUntil([&] { return windowList() == "Minimize, Zoom / Tumo Velto, New session"; }, 5))
      << windowList();
  extra->window->setTitle("Renamed_tab");
  EXPECT_EQ(windowList(), "Minimize, Zoom / Tumo Velto, Renamed_tab");

  choose(*extra, "Tumo Velto");
  EXPECT_TRUE(spinUntil([&] { return mainTab().window->isKeyWindow(); }, 5));

  gtk_widget_hide(widgetOf(mainTab()));
  EXPECT_EQ(windowList(), "Minimize, Zoom / Renamed_tab");
  gtk_widget_show(widgetOf(mainTab()));
  EXPECT_EQ(windowList(), "Minimize, Zoom / Tumo Velto, Renamed_tab");

  std::weak_ptr<Tab> gone = extra;
  extra.reset();
  delegate->tabs.pop_back();
  ASSERT_TRUE(spinUntil([&] { return gone.expired(); }, 5));
  EXPECT_EQ(windowList(), "Minimize, Zoom / Tumo Velto");
}

TEST_F(MenuTest, CloseKeyClosesTheFocusedWindowAsTheUserWould) {
  auto extra = openTab();
  ASSERT_TRUE(focus(*extra));
  std::weak_ptr<Tab> closing = extra;
  extra.reset();
  ASSERT_TRUE(press("ctrl+w"));
  ASSERT_TRUE(spinUntil([&] { return delegate->tabs.size() == 1; }, 5));
  EXPECT_TRUE(spinUntil([&] { return closing.expired(); }, 5));
  EXPECT_TRUE(gtk_widget_get_visible(widgetOf(mainTab())));
}

TEST_F(MenuTest, EditItemsEditTheFocusedField) {
  auto extra = openTab();
  ASSERT_TRUE(focus(*extra));
  ASSERT_EQ(evaluate(*extra,
                     "(() => { const f = document.createElement('input'); f.id = 'field';"
                     " f.value = 'alpha'; document.body.append(f); f.focus(); return 1; })()"),
            "1");
  const auto fieldHolds = [&](const std::string& text) {
    return spinUntil([&] { return evaluate(*extra, "field.value") == "\"" + text + "\""; }, 5);
  };
  choose(*extra, "Select All");
  choose(*extra, "Copy");
  ASSERT_EQ(evaluate(*extra, "(field.setSelectionRange(5, 5), field.selectionStart)"), "5");
  choose(*extra, "Paste");
  EXPECT_TRUE(fieldHolds("alphaalpha"));
  choose(*extra, "Undo");
  EXPECT_TRUE(fieldHolds("alpha"));
  choose(*extra, "Select All");
  choose(*extra, "Cut");
  EXPECT_TRUE(fieldHolds(""));
  choose(*extra, "Paste");
  EXPECT_TRUE(fieldHolds("alpha"));
}

// Full screen and zoom ask the window manager for a state, and to leave it once granted.
TEST_F(MenuTest, StateItemsToggleTheFocusedWindow) {
  struct Case {
    const char* item;
    const char* keys;  // empty: chosen from the menu
    std::vector<std::string> states;
  };
  const std::vector<Case> cases{
      {"Enter Full Screen", "F11", {"_NET_WM_STATE_FULLSCREEN"}},
      {"Zoom", "", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}},
  };
  auto extra = openTab();
  WindowManagerSpy manager;
  const auto granted = [&] {
    return gdk_window_get_state(gtk_widget_get_window(widgetOf(*extra))) &
           (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED);
  };
  for (const auto& [item, keys, states] : cases) {
    ASSERT_TRUE(focus(*extra)) << item;
    const auto toggle = [&, item = item, keys = keys] {
      if (*keys)
        ASSERT_TRUE(press(keys));
      else
        choose(*extra, item);
    };
    std::string names;
    for (const auto& state : states) names += " " + state;
    toggle();
    EXPECT_TRUE(manager.heard(xidOf(*extra), "add" + names)) << item;
    manager.grant(xidOf(*extra), states);
    ASSERT_TRUE(spinUntil([&] { return granted() != 0; }, 5)) << item;
    toggle();
    EXPECT_TRUE(manager.heard(xidOf(*extra), "remove" + names)) << item;
    manager.grant(xidOf(*extra), {});
    ASSERT_TRUE(spinUntil([&] { return granted() == 0; }, 5)) << item;
  }
}

TEST_F(MenuTest, MinimizeIconifiesTheFocusedWindowHideEveryWindow) {
  auto extra = openTab();
  WindowManagerSpy manager;
  ASSERT_TRUE(focus(*extra));
  ASSERT_TRUE(press("ctrl+m"));
  EXPECT_TRUE(manager.heard(xidOf(*extra), "iconify"));
  ASSERT_TRUE(focus(mainTab()));
  ASSERT_TRUE(press("ctrl+h"));
  EXPECT_TRUE(manager.heard(xidOf(mainTab()), "iconify"));
  EXPECT_TRUE(manager.heard(xidOf(*extra), "iconify"));
}

TEST_F(MenuTest, KeysThePagePreventsStayWithThePage) {
  auto extra = openTab();
  ASSERT_TRUE(focus(*extra));
  ASSERT_TRUE(listenForKeys(*extra, "wntm"));
  ASSERT_TRUE(press("ctrl+w ctrl+n ctrl+t ctrl+m x"));
  ASSERT_TRUE(pageSawKeys(*extra, R"(["ctrl+w","ctrl+n","ctrl+t","ctrl+m","x"])"));
  EXPECT_TRUE(gtk_widget_get_visible(widgetOf(*extra)));
  EXPECT_TRUE(extra->window->isKeyWindow());
  EXPECT_EQ(delegate->tabs.size(), 2u);
  EXPECT_EQ(evaluate(*extra, "events.menu"), "[]");
}

TEST_F(MenuTest, KeysThePageLetPassRunTheMenuAfterThePageSawThem) {
  auto extra = openTab();
  ASSERT_TRUE(focus(*extra));
  ASSERT_TRUE(listenForKeys(*extra, ""));
  ASSERT_TRUE(press("ctrl+n"));
  EXPECT_TRUE(pageGot(*extra, R"(["home"])"));
  ASSERT_TRUE(press("ctrl+w"));
  EXPECT_TRUE(spinUntil([&] { return delegate->tabs.size() == 1; }, 5));
  EXPECT_EQ(evaluate(*extra, "keys"), R"(["ctrl+n","ctrl+w"])");
}

// Quitting ends the process, so each case runs in a child process of its own. A child that
// the key did not end leaves with status 3 once its page saw the key after it.
TEST_F(MenuTest, QuitKeyEndsTheApplicationUnlessThePagePreventsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kept = 3;
  const auto quit = [this](const std::string& prevented) {
    focus(mainTab());
    listenForKeys(mainTab(), prevented);
    press("ctrl+q x");
    if (pageSawKeys(mainTab(), R"(["ctrl+q","x"])")) std::_Exit(kept);
    spinFor(10);
  };
  EXPECT_EXIT(quit(""), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(quit("q"), ::testing::ExitedWithCode(kept), "");
}

}  // namespace
}  // namespace velto::testing

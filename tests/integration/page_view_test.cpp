// What the page's own view offers beyond loading: sound that starts by itself and the
// context menu, through the real host.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_page.h"
#include "platform/linux/desktop/context_menu.h"
#include "platform/linux/desktop/gtk_app_window.h"
#include "platform/linux/desktop/webkit_view.h"

// After every other header: Xlib's macros would clash with them.
#include <gdk/gdkx.h>

namespace velto::testing {
namespace {

// A menu as "cut, copy, |, select-all": the actions' short names, "|" for a separator.
std::string describe(WebKitContextMenu* menu) {
  GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  std::string text;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    const GEnumValue* action =
        g_enum_get_value(actions, webkit_context_menu_item_get_stock_action(item));
    if (!text.empty()) text += ", ";
    text += webkit_context_menu_item_is_separator(item) ? "|" : action ? action->value_nick : "?";
  }
  g_type_class_unref(actions);
  return text;
}

class PageViewTest : public HostPageTest {
 protected:
  WebKitWebView* view() { return static_cast<native::WebKitView&>(*mainTab().web).view(); }
};

TEST_F(PageViewTest, SoundStartsWithoutAGesture) {
  evaluate(mainTab(), "(location = 'sound.html', 1)");
  std::string played;
  // Until the page has loaded and play() has settled, there is no text.
  ASSERT_TRUE(spinUntil([&] { return (played = evaluate(mainTab(), "window.played"))[0] == '"'; }))
      << played;
  EXPECT_EQ(played, "\"playing\"");
  EXPECT_EQ(evaluate(mainTab(), "[sound.paused, sound.muted, sound.volume]"), "[false,false,1]");
  // It plays through, also where the machine has no sound server.
  EXPECT_TRUE(spinUntil([&] { return evaluate(mainTab(), "sound.ended") == "true"; }));
}

// Right-clicks as the user does, at the middle of what `selector` names in the page, and
// reads the menu the host leaves for WebKit to show (and then keeps it from showing).
class ContextMenuTest : public PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    ASSERT_EQ(evaluate(mainTab(),
                       "(() => { document.body.insertAdjacentHTML('beforeend',"
                       " '<p><a id=link href=\"app.html#elsewhere\">a link</a></p>"
                       "<p><input id=field value=alpha></p>"
                       "<p id=plain style=\"height: 100px\"></p>'); return 1; })()"),
              "1");
    hook = g_signal_connect(view(), "context-menu",
                            G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                           WebKitHitTestResult*, std::vector<std::string>* seen) {
                              seen->push_back(describe(menu));
                              return TRUE;
                            }),
                            &menus);
  }
  void TearDown() override {
    g_signal_handler_disconnect(view(), hook);
    PageViewTest::TearDown();
  }

  std::string menuAt(const std::string& selector) {
    const std::string centre = evaluate(
        mainTab(), "(() => { const r = document.querySelector('" + selector +
                       "').getBoundingClientRect(); return [Math.round(r.left + r.width / 2),"
                       " Math.round(r.top + r.height / 2)].join(' '); })()");
    int x = 0, y = 0;
    if (std::sscanf(centre.c_str(), "\"%d %d\"", &x, &y) != 2) return "<no " + selector + ">";
    GtkWidget* window = static_cast<native::GtkAppWindow&>(*mainTab().window).widget();
    gtk_widget_translate_coordinates(GTK_WIDGET(view()), window, x, y, &x, &y);
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(window));
    menus.clear();
    shell("xdotool mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
          std::to_string(y) + " click 3");
    if (!spinUntil([&] { return !menus.empty(); }, 5)) return "<no menu>";
    return menus.front();
  }

  std::vector<std::string> menus;
  unsigned long hook = 0;
};

TEST_F(ContextMenuTest, OffersNoWayOutOfThePage) {
  mainTab().window->makeKeyAndOrderFront();
  EXPECT_EQ(menuAt("#plain"), "");
  EXPECT_EQ(menuAt("#link"), "copy-link-to-clipboard");
  ASSERT_EQ(evaluate(mainTab(), "(field.focus(), field.select(), 1)"), "1");
  const std::string editing = menuAt("#field");
  for (const char* kept : {"cut", "copy", "paste", "select-all"})
    EXPECT_NE(editing.find(kept), std::string::npos) << kept << " in " << editing;
  for (const char* gone : {"go-back", "go-forward", "stop", "reload", "open-link"})
    EXPECT_EQ(editing.find(gone), std::string::npos) << gone << " in " << editing;
}

TEST(ContextMenuItemsTest, NavigationOpeningAndSavingItemsGoSeparatorsOnlyBetweenItems) {
  const WebKitContextMenuAction built[] = {
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
      WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
      WEBKIT_CONTEXT_MENU_ACTION_STOP,
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
      WEBKIT_CONTEXT_MENU_ACTION_CUT,
      WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
  };
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (const WebKitContextMenuAction action : built)
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  native::keepInPageItems(menu);
  EXPECT_EQ(describe(menu),
            "cut, copy, paste, |, copy-link-to-clipboard, |, media-pause, |, select-all, "
            "ignore-spelling");
  g_object_unref(menu);
}

}  // namespace
}  // namespace velto::testing

/*
 * Drives the host through its page: evaluate() runs a script in a tab and returns the result as
 * JSON text, so strings keep their quotes. HostTest cases use the fixture's delegate and main tab;
 * HostStartTest builds its own AppDelegate because the clipboard must change before start-up.
 * Focus, closing and clipboard events arrive later, hence spinUntil and spinFor.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "host_page.h"
#include "platform/linux/desktop/gtk_app_window.h"

namespace velto::testing {
namespace {

using HostTest = HostPageTest;

TEST_F(HostTest, PageHasTheBridgeBeforeItsOwnScripts) {
  EXPECT_EQ(evaluate(mainTab(), "startFacts.bridge"), "\"object\"");
  EXPECT_EQ(evaluate(mainTab(), "Object.keys(window.AndroidApp).length"), "41");
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.platform()"), "\"mac\"");
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.keepAwake(1)"), "null");
  EXPECT_EQ(evaluate(mainTab(), "startFacts.tabFlag === undefined"), "true");
}

TEST_F(HostTest, PromptsOtherThanTheBridgeGetNull) {
  EXPECT_EQ(evaluate(mainTab(), "window.prompt('other', 'x')"), "null");
  // A bridge call without its argument list gets [null]; the reply is JSON inside a string, hence
  // the second quoting.
  EXPECT_EQ(evaluate(mainTab(), "window.prompt('velto', '[\"platform\"]')"), "\"[null]\"");
  EXPECT_EQ(evaluate(mainTab(), "window.prompt('velto', '[\"platform\", []]')"),
            "\"[\\\"mac\\\"]\"");
  EXPECT_EQ(evaluate(mainTab(), "window.prompt('velto')"), "\"[null]\"");
}

TEST_F(HostTest, ReloadKeepsTheBridge) {
  EXPECT_EQ(evaluate(mainTab(), "(location.reload(), 1)"), "1");
  // Without this pause waitForPage could be satisfied by the page that is about to go.
  spinFor(0.5);
  ASSERT_TRUE(waitForPage(mainTab()));
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.platform()"), "\"mac\"");
}

TEST_F(HostTest, ExtraTabSeesItsFlagAndTakesTheFocus) {
  auto tab = openTab();
  EXPECT_EQ(evaluate(*tab, "startFacts.tabFlag"), "true");
  EXPECT_EQ(evaluate(*tab, "AndroidApp.platform()"), "\"mac\"");
  ASSERT_TRUE(spinUntil([&] { return tab->window->isKeyWindow(); }, 5));
  EXPECT_EQ(delegate->current(), tab);
}

TEST_F(HostTest, ClosingAnExtraTabRemovesIt) {
  auto tab = openTab();
  std::weak_ptr<Tab> weak = tab;
  GtkWidget* window = static_cast<native::GtkAppWindow&>(*tab->window).widget();
  // The test's own reference must go first, or weak could not expire once the tab is removed.
  tab.reset();
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(spinUntil([&] { return delegate->tabs.size() == 1; }, 5));
  EXPECT_TRUE(weak.expired());
}

TEST_F(HostTest, EveryTabGetsOneEventPerClipboardChange) {
  openTab();
  openTab();
  spinFor(1.0);
  EXPECT_EQ(shell("printf one | xclip -selection clipboard"), 0);
  ASSERT_TRUE(spinUntil([&] { return evaluate(*delegate->tabs[2], "events.clip") == "1"; }, 5));
  // A duplicate would come after the first event, so the exact count is checked a second later.
  spinFor(1.0);
  for (const auto& tab : delegate->tabs) EXPECT_EQ(evaluate(*tab, "events.clip"), "1");
}

// Content copied before start-up is not a change.
TEST(HostStartTest, ClipboardContentFromBeforeStartIsNoEvent) {
  native::LinuxPlatform& platform = linuxPlatform();
  const auto before = platform.platform().clipboard.changeCount();
  ASSERT_EQ(shell("printf early | xclip -selection clipboard"), 0);
  // The platform must have counted the copy before start-up, or it could pass for a new change.
  ASSERT_TRUE(spinUntil([&] { return platform.platform().clipboard.changeCount() != before; }, 5));
  auto delegate = std::make_shared<AppDelegate>(platform.platform());
  delegate->applicationDidFinishLaunching();
  ASSERT_TRUE(waitForPage(*delegate->tabs[0]));
  spinFor(1.6);
  EXPECT_EQ(evaluate(*delegate->tabs[0], "events.clip"), "0");
}

}  // namespace
}  // namespace velto::testing

#include "app/main_menu.h"

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "fake_platform.h"

namespace velto {
namespace {

using A = StandardAction;

// One row per item as the menu bar shows it; "-" is a separator.
struct Row {
  const char* submenu;
  const char* title;
  const char* key;
  A action;
  const char* identifier;
};

const Row expectedRows[] = {
    {"Tumo Velto", "Settings...", ",", A::none, "settings"},
    {"Tumo Velto", "-", "", A::none, nullptr},
    {"Tumo Velto", "Hide Tumo Velto", "h", A::hide, nullptr},
    {"Tumo Velto", "-", "", A::none, nullptr},
    {"Tumo Velto", "Quit Tumo Velto", "q", A::terminate, nullptr},
    {"File", "New Connection", "n", A::none, "home"},
    {"File", "New Session Tab", "t", A::none, "newtab"},
    {"File", "File Manager", "", A::none, "files"},
    {"File", "Disconnect", "", A::none, "end"},
    {"File", "-", "", A::none, nullptr},
    {"File", "Copy My ID and Password", "", A::none, "copymine"},
    {"File", "Set Unattended Access Password...", "", A::none, "unatt"},
    {"File", "Open Screenshots Folder", "", A::none, "shots"},
    {"File", "Open Recordings Folder", "", A::none, "recs"},
    {"File", "View Logs", "", A::none, "viewlogs"},
    {"File", "Prepare Logs for Support", "", A::none, "preplogs"},
    {"File", "Restart Tumo Velto", "", A::none, "restart"},
    {"File", "-", "", A::none, nullptr},
    {"File", "Close Window", "w", A::performClose, nullptr},
    {"Edit", "Undo", "z", A::undo, nullptr},
    {"Edit", "Cut", "x", A::cut, nullptr},
    {"Edit", "Copy", "c", A::copy, nullptr},
    {"Edit", "Paste", "v", A::paste, nullptr},
    {"Edit", "Select All", "a", A::selectAll, nullptr},
    {"View", "Fit to Window", "", A::none, "fit"},
    {"View", "Zoom In", "", A::none, "zin"},
    {"View", "Zoom Out", "", A::none, "zout"},
    {"View", "-", "", A::none, nullptr},
    {"View", "Enter Full Screen", "f", A::toggleFullScreen, nullptr},
    {"Session", "Control / View Only", "", A::none, "ctl"},
    {"Session", "Keys", "", A::none, "keys"},
    {"Session", "Chat", "", A::none, "chat"},
    {"Session", "Call", "", A::none, "call"},
    {"Session", "Record", "", A::none, "rec"},
    {"Session", "Screenshot", "", A::none, "shot"},
    {"Session", "-", "", A::none, nullptr},
    {"Session", "Send Ctrl+Alt+Del", "", A::none, "cad"},
    {"Session", "Lock Computer", "", A::none, "lockpc"},
    {"Window", "Minimize", "m", A::performMiniaturize, nullptr},
    {"Window", "Zoom", "", A::performZoom, nullptr},
    {"Help", "Tumo Velto Help", "", A::none, "help"},
    {"Help", "Quick Start", "", A::none, "quick"},
    {"Help", "Keyboard Shortcuts", "", A::none, "mackeys"},
};

TEST(MenuTableTest, HoldsEveryItemInOrder) {
  const auto menus = mainMenu();
  std::vector<std::string> titles;
  std::size_t items = 0;
  for (const auto& submenu : menus) {
    titles.push_back(submenu.title);
    EXPECT_EQ(submenu.windowsMenu, submenu.title == "Window") << submenu.title;
    items += submenu.items.size();
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Tumo Velto", "File", "Edit", "View", "Session",
                                              "Window", "Help"}));
  ASSERT_EQ(items, std::size(expectedRows));
  std::size_t i = 0;
  for (const auto& submenu : menus) {
    for (const auto& item : submenu.items) {
      const Row& expected = expectedRows[i++];
      SCOPED_TRACE(std::string(expected.submenu) + " / " + expected.title);
      EXPECT_EQ(submenu.title, expected.submenu);
      EXPECT_EQ(item.separator ? std::string("-") : item.title, expected.title);
      EXPECT_EQ(item.key, expected.key);
      EXPECT_EQ(item.action, expected.action);
      EXPECT_EQ(item.identifier.value_or("<none>"),
                expected.identifier ? expected.identifier : "<none>");
      const std::uint64_t modifiers =
          item.title == "Enter Full Screen" ? commandModifier | controlModifier : commandModifier;
      if (!item.separator) {
        EXPECT_EQ(item.modifiers, modifiers);
      }
    }
  }
}

class MenuChosenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegate = std::make_shared<AppDelegate>(fake.platform);
    delegate->applicationDidFinishLaunching();
  }
  std::vector<std::string>& scripts(std::size_t tab) {
    return static_cast<fakes::FakeWebView&>(*delegate->tabs.at(tab)->web).evaluated;
  }
  fakes::FakePlatform fake;
  std::shared_ptr<AppDelegate> delegate;
};

TEST_F(MenuChosenTest, PageCommandReachesOnlyTheCurrentTab) {
  delegate->newTab();
  ASSERT_TRUE(fake.application.menu.choose("Lock Computer"));
  fake.mainQueue.runPending();
  EXPECT_TRUE(scripts(0).empty());
  EXPECT_EQ(scripts(1), std::vector<std::string>{"window.onMenu && onMenu('lockpc')"});
}

TEST_F(MenuChosenTest, NewSessionTabOpensATabAndSendsNothing) {
  ASSERT_TRUE(fake.application.menu.choose("New Session Tab"));
  fake.mainQueue.runPending();
  ASSERT_EQ(delegate->tabs.size(), 2u);
  EXPECT_TRUE(scripts(0).empty());
  EXPECT_TRUE(scripts(1).empty());
}

TEST_F(MenuChosenTest, ClosedMainWindowComesBackAndGetsTheCommand) {
  static_cast<fakes::FakeWindow&>(*delegate->tabs[0]->window).close();
  ASSERT_TRUE(fake.application.menu.choose("Keyboard Shortcuts"));
  fake.mainQueue.runPending();
  EXPECT_TRUE(delegate->tabs[0]->window->isKeyWindow());
  EXPECT_EQ(scripts(0), std::vector<std::string>{"window.onMenu && onMenu('mackeys')"});
}

TEST_F(MenuChosenTest, StandardItemsNeverReachThePage) {
  for (const char* title : {"Quit Tumo Velto", "Copy", "Enter Full Screen", "Minimize"})
    ASSERT_TRUE(fake.application.menu.choose(title));
  fake.mainQueue.runPending();
  EXPECT_TRUE(scripts(0).empty());
}

TEST_F(MenuChosenTest, ItemWithoutIdentifierOnlyBringsTheWindowUp) {
  static_cast<fakes::FakeWindow&>(*delegate->tabs[0]->window).close();
  delegate->menuChosen(
      MenuItem{"Odd", "", commandModifier, StandardAction::none, std::nullopt, false});
  fake.mainQueue.runPending();
  EXPECT_TRUE(delegate->tabs[0]->window->isKeyWindow());
  EXPECT_TRUE(scripts(0).empty());
}

TEST_F(MenuChosenTest, NewTabAtTheLimitStillBringsTheWindowUp) {
  for (int i = 0; i < 7; ++i) delegate->newTab();
  fake.windowing.keyWindow = nullptr;
  ASSERT_TRUE(fake.application.menu.choose("New Session Tab"));
  EXPECT_EQ(delegate->tabs.size(), 8u);
  EXPECT_TRUE(delegate->tabs[0]->window->isKeyWindow());
}

}  // namespace
}  // namespace velto

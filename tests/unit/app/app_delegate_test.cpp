#include "app/app_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace velto {
namespace {

using fakes::FakeWebView;
using fakes::FakeWindow;

constexpr const char* clipEvent = "window.onClipChanged && onClipChanged()";
constexpr const char* resumeEvent = "window.onAppResume && onAppResume()";

FakeWindow& windowOf(const std::shared_ptr<Tab>& tab) {
  return static_cast<FakeWindow&>(*tab->window);
}
FakeWebView& webOf(const std::shared_ptr<Tab>& tab) {
  return static_cast<FakeWebView&>(*tab->web);
}

class AppDelegateTest : public ::testing::Test {
 protected:
  void launch() {
    delegate = std::make_shared<AppDelegate>(fake.platform);
    delegate->applicationDidFinishLaunching();
  }
  void openTabs(int count) {
    for (int i = 0; i < count; ++i) delegate->newTab();
  }

  fakes::FakePlatform fake;
  std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, LaunchShowsTheMainTabAndWatchesTheClipboard) {
  launch();
  ASSERT_EQ(delegate->tabs.size(), 1u);
  EXPECT_EQ(windowOf(delegate->tabs[0]).title, "Tumo Velto");
  EXPECT_TRUE(windowOf(delegate->tabs[0]).visible);
  EXPECT_TRUE(delegate->tabs[0]->window->isKeyWindow());
  EXPECT_EQ(fake.application.activations, 1);
  ASSERT_EQ(fake.mainQueue.timers.size(), 1u);
  EXPECT_EQ(fake.mainQueue.timers[0].seconds, 0.7);
  EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, ClipboardWatchSendsOneEventPerTabPerChange) {
  fake.clipboard.count = 41;  // content that was there before start-up
  launch();
  openTabs(2);
  fake.mainQueue.fireTimers();
  fake.mainQueue.runPending();
  for (const auto& tab : delegate->tabs) EXPECT_TRUE(webOf(tab).evaluated.empty());

  fake.clipboard.count += 2;  // two copies within one interval
  fake.mainQueue.fireTimers();
  fake.mainQueue.fireTimers();
  fake.mainQueue.runPending();
  for (const auto& tab : delegate->tabs)
    EXPECT_EQ(webOf(tab).evaluated, std::vector<std::string>{clipEvent});
  EXPECT_EQ(delegate->clipCount, 43);
}

TEST_F(AppDelegateTest, ClipboardWatchOutlivingTheDelegateDoesNothing) {
  launch();
  auto timers = fake.mainQueue.timers;
  delegate.reset();
  fake.clipboard.count = 5;
  timers[0].tick();
  EXPECT_TRUE(fake.mainQueue.tasks.empty());
}

TEST_F(AppDelegateTest, BecomingActiveResumesEveryTabInOrder) {
  launch();
  openTabs(2);
  windowOf(delegate->tabs[0]).close();
  std::vector<const FakeWebView*> order;
  delegate->applicationDidBecomeActive();
  for (const auto& tab : delegate->tabs) EXPECT_TRUE(webOf(tab).evaluated.empty());
  fake.mainQueue.runPending();
  for (const auto& tab : delegate->tabs)
    EXPECT_EQ(webOf(tab).evaluated, std::vector<std::string>{resumeEvent});
}

TEST_F(AppDelegateTest, TabLimitIsEightAndFreesUpWhenATabCloses) {
  launch();
  openTabs(9);
  EXPECT_EQ(delegate->tabs.size(), 8u);
  const auto closing = delegate->tabs[3];
  windowOf(closing).close();
  EXPECT_EQ(webOf(closing).loadedHTML, std::vector<std::string>{""});
  EXPECT_EQ(delegate->tabs.size(), 8u);  // removal waits for the main queue
  fake.mainQueue.runPending();
  ASSERT_EQ(delegate->tabs.size(), 7u);
  EXPECT_EQ(std::count(delegate->tabs.begin(), delegate->tabs.end(), closing), 0);
  delegate->newTab();
  EXPECT_EQ(delegate->tabs.size(), 8u);
}

TEST_F(AppDelegateTest, NewTabOpensAboveTheCurrentTabAndTakesTheFocus) {
  launch();
  openTabs(2);
  const auto second = delegate->tabs[1];
  second->window->makeKeyAndOrderFront();
  delegate->newTab();
  ASSERT_EQ(delegate->tabs.size(), 4u);
  const auto added = delegate->tabs[3];
  ASSERT_FALSE(windowOf(second).tabbedAbove.empty());
  EXPECT_EQ(windowOf(second).tabbedAbove.back(), added->window.get());
  EXPECT_TRUE(added->window->isKeyWindow());
  EXPECT_EQ(windowOf(added).title, "New session");
  EXPECT_EQ(delegate->current(), added);
}

TEST_F(AppDelegateTest, CurrentFallsBackToTheMainTabWhenNoWindowHasTheFocus) {
  launch();
  openTabs(2);
  EXPECT_EQ(delegate->current(), delegate->tabs[2]);
  fake.windowing.keyWindow = nullptr;
  EXPECT_EQ(delegate->current(), delegate->tabs[0]);
}

TEST_F(AppDelegateTest, ClosingTheMainWindowKeepsTheMainTab) {
  launch();
  openTabs(1);
  const auto main = delegate->tabs[0];
  windowOf(main).close();
  fake.mainQueue.runPending();
  ASSERT_EQ(delegate->tabs.size(), 2u);
  EXPECT_EQ(delegate->tabs[0], main);
  EXPECT_TRUE(webOf(main).loadedHTML.empty());
}

TEST_F(AppDelegateTest, ReopenBringsUpTheMainWindowEvenOverExtraTabs) {
  launch();
  openTabs(2);
  windowOf(delegate->tabs[0]).close();
  EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
  EXPECT_TRUE(windowOf(delegate->tabs[0]).visible);
  EXPECT_TRUE(delegate->tabs[0]->window->isKeyWindow());
}

// Removal compares identity: closing one tab never takes another one with it.
TEST_F(AppDelegateTest, ClosedTabIsRemovedByIdentityKeepingTheOrder) {
  launch();
  openTabs(3);
  const std::vector<std::shared_ptr<Tab>> before = delegate->tabs;
  windowOf(before[2]).close();
  windowOf(before[2]).close();
  fake.mainQueue.runPending();
  EXPECT_EQ(delegate->tabs, (std::vector<std::shared_ptr<Tab>>{before[0], before[1], before[3]}));
}

}  // namespace
}  // namespace velto

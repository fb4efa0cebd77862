#include "app/app_delegate.h"

#include <algorithm>

#include "app/main_menu.h"

namespace velto {

namespace {

constexpr std::string_view resumeEvent = "window.onAppResume && onAppResume()";
constexpr std::string_view clipEvent = "window.onClipChanged && onClipChanged()";

}  // namespace

AppDelegate::AppDelegate(Platform& platform)
    : clipCount(platform.clipboard.changeCount()), system(platform) {}

void AppDelegate::applicationDidFinishLaunching() {
  tabs = {makeTab(false)};
  buildMenu();
  tabs.front()->window->makeKeyAndOrderFront();
  system.application.activate();
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  system.mainQueue.every(clipboardInterval, [weak] {
    if (auto self = weak.lock()) self->watchClipboard();
  });
}

std::shared_ptr<Tab> AppDelegate::makeTab(bool extra) {
  auto tab = std::make_shared<Tab>(system, extra);
  tab->newTab = [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->newTab();
  };
  return tab;
}

void AppDelegate::buildMenu() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  system.application.menuBar().setMainMenu(mainMenu(), [weak](const MenuItem& item) {
    if (auto self = weak.lock()) self->menuChosen(item);
  });
}

void AppDelegate::menuChosen(const MenuItem& item) {
  const std::shared_ptr<Tab> tab = current();
  tab->window->makeKeyAndOrderFront();
  if (!item.identifier) return;
  if (*item.identifier == "newtab") {
    newTab();
    return;
  }
  // Identifiers are fixed words of the menu table, so they need no escaping.
  tab->js("window.onMenu && onMenu('" + *item.identifier + "')");
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
  return false;
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
  tabs.front()->window->makeKeyAndOrderFront();
  return true;
}

void AppDelegate::applicationDidBecomeActive() {
  sendToEveryTab(std::string(resumeEvent));
}

void AppDelegate::watchClipboard() {
  const std::int64_t count = system.clipboard.changeCount();
  if (count == clipCount) return;
  clipCount = count;
  sendToEveryTab(std::string(clipEvent));
}

void AppDelegate::sendToEveryTab(const std::string& script) {
  for (const auto& tab : tabs) tab->js(script);
}

std::shared_ptr<Tab> AppDelegate::current() const {
  const auto key = std::find_if(tabs.begin(), tabs.end(),
                                [](const auto& tab) { return tab->window->isKeyWindow(); });
  return key != tabs.end() ? *key : tabs.front();
}

void AppDelegate::newTab() {
  if (tabs.size() >= tabLimit) return;
  const std::shared_ptr<Tab> under = current();
  auto tab = makeTab(true);
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  Platform& platform = system;
  tab->closed = [weak, &platform](Tab& closing) {
    closing.web->loadHTMLString("");
    platform.mainQueue.post([weak, gone = &closing] {
      auto self = weak.lock();
      if (!self) return;
      std::erase_if(self->tabs, [gone](const auto& tab) { return tab.get() == gone; });
    });
  };
  tabs.push_back(tab);
  under->window->addTabbedWindowAbove(*tab->window);
  tab->window->makeKeyAndOrderFront();
}

}  // namespace velto

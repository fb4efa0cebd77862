#include "fake_platform.h"

#include <algorithm>

namespace velto::fakes {

void FakeMainQueue::runPending() {
  while (!tasks.empty()) {
    auto task = std::move(tasks.front());
    tasks.pop_front();
    task();
  }
}

void FakeMainQueue::fireTimers() {
  for (auto& timer : timers) timer.tick();
}

FakeWindow::~FakeWindow() {
  if (windowing.keyWindow == this) windowing.keyWindow = nullptr;
  std::erase(windowing.windows, this);
}

void FakeWindow::makeKeyAndOrderFront() {
  visible = true;
  windowing.keyWindow = this;
}

bool FakeWindow::isKeyWindow() const { return windowing.keyWindow == this; }

void FakeWindow::close() {
  visible = false;
  if (windowing.keyWindow == this) windowing.keyWindow = nullptr;
  if (delegate) delegate->windowWillClose();
}

std::unique_ptr<Window> FakeWindowing::makeWindow(Size contentSize) {
  auto window = std::make_unique<FakeWindow>(*this, contentSize);
  windows.push_back(window.get());
  return window;
}

std::unique_ptr<WebView> FakeWindowing::makeWebView(const WebViewConfiguration& configuration) {
  return std::make_unique<FakeWebView>(configuration);
}

}  // namespace velto::fakes

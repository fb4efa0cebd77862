#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velto::fakes {

// Tasks wait until the test runs them; timers fire when the test says so.
class FakeMainQueue final : public MainQueue {
 public:
  void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void every(double seconds, std::function<void()> tick) override {
    timers.push_back({seconds, std::move(tick)});
  }
  // Runs queued tasks, including those they queue, until none is left.
  void runPending();
  void fireTimers();

  struct Timer {
    double seconds;
    std::function<void()> tick;
  };
  std::deque<std::function<void()>> tasks;
  std::vector<Timer> timers;
};

class FakeApplication final : public Application {
 public:
  void setDelegate(ApplicationDelegate* value) override { owner = value; }
  ApplicationDelegate* delegate() const override { return owner; }
  int run() override { return 0; }
  void activate() override { ++activations; }
  bool isActive() const override { return active; }
  void terminate() override { ++terminations; }

  ApplicationDelegate* owner = nullptr;
  bool active = false;
  int activations = 0;
  int terminations = 0;
};

class FakeWindowing;

class FakeWebView final : public WebView {
 public:
  explicit FakeWebView(WebViewConfiguration configuration) : configuration(std::move(configuration)) {}
  void setDelegate(WebViewDelegate* value) override { delegate = value; }
  void loadFileURL(const std::string& path, const std::string& readAccessFolder) override {
    loadedFile = path;
    readAccess = readAccessFolder;
  }
  void loadHTMLString(const std::string& html) override { loadedHTML.push_back(html); }
  void evaluateJavaScript(const std::string& script) override { evaluated.push_back(script); }

  WebViewConfiguration configuration;
  WebViewDelegate* delegate = nullptr;
  std::optional<std::string> loadedFile;
  std::optional<std::string> readAccess;
  std::vector<std::string> loadedHTML;
  std::vector<std::string> evaluated;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(FakeWindowing& windowing, Size contentSize) : windowing(windowing), contentSize(contentSize) {}
  ~FakeWindow() override;
  void setTitle(const std::string& value) override { title = value; }
  void setMinSize(Size size) override { minSize = size; }
  void setContentView(WebView& web) override { content = &web; }
  void setDelegate(WindowDelegate* value) override { delegate = value; }
  void center() override { centered = true; }
  void setFrameAutosaveName(const std::string& name) override { autosaveName = name; }
  void addTabbedWindowAbove(Window& other) override { tabbedAbove.push_back(&other); }
  void makeKeyAndOrderFront() override;
  bool isKeyWindow() const override;
  // What the user closing the window does: it is hidden and loses the focus.
  void close();

  FakeWindowing& windowing;
  Size contentSize;
  std::string title;
  Size minSize;
  WebView* content = nullptr;
  WindowDelegate* delegate = nullptr;
  bool centered = false;
  bool visible = false;
  std::optional<std::string> autosaveName;
  std::vector<Window*> tabbedAbove;
};

// Keeps track of which window has the focus, as a window system would.
class FakeWindowing final : public Windowing {
 public:
  std::unique_ptr<Window> makeWindow(Size contentSize) override;
  std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) override;

  const FakeWindow* keyWindow = nullptr;
  std::vector<FakeWindow*> windows;
};

class FakeClipboard final : public Clipboard {
 public:
  std::int64_t changeCount() override { return count; }
  std::int64_t count = 0;
};

class FakeBundle final : public Bundle {
 public:
  std::string bundlePath() const override { return path; }
  std::string shortVersion() const override { return version; }
  std::string path = "/nonexistent-bundle";
  std::string version = "1.2.3";
};

// Every fake, wired as one platform.
struct FakePlatform {
  FakeMainQueue mainQueue;
  FakeApplication application;
  FakeWindowing windowing;
  FakeClipboard clipboard;
  FakeBundle bundle;
  Platform platform{mainQueue, application, windowing, clipboard, bundle};
};

}  // namespace velto::fakes

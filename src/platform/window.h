#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web_view.h"

namespace velto {

struct Size {
  double width = 0;
  double height = 0;
};

struct OpenPanelOptions {
  bool allowsMultipleSelection = false;
  bool canChooseFiles = true;
  bool canChooseDirectories = false;
};
using OpenPanelDone = std::function<void(std::optional<std::vector<std::string>>)>;

// What a window tells its owner. Main thread.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  // The user closed the window; it is hidden, not destroyed, and can be shown again.
  virtual void windowWillClose() = 0;
};

// One top-level window, hidden until shown. Main thread only.
class Window {
 public:
  virtual ~Window() = default;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setMinSize(Size size) = 0;
  // Puts the web view in the window as its whole content; the web view must outlive it.
  virtual void setContentView(WebView& web) = 0;
  // The delegate is not owned; it must outlive the window or be reset to nullptr first.
  virtual void setDelegate(WindowDelegate* delegate) = 0;
  virtual void center() = 0;
  // The window's frame is saved under `name` whenever it changes, and a saved frame is
  // applied now in place of the current one.
  virtual void setFrameAutosaveName(const std::string& name) = 0;
  // Shows `other` grouped with this window, just above it.
  virtual void addTabbedWindowAbove(Window& other) = 0;
  // Shows the window in front and gives it the keyboard focus.
  virtual void makeKeyAndOrderFront() = 0;
  virtual bool isKeyWindow() const = 0;
  // Shows a file chooser modal to this window and returns at once. `done` is called once,
  // later, with the chosen paths in order, or with nothing when the user cancelled.
  virtual void beginOpenPanel(const OpenPanelOptions& options, OpenPanelDone done) = 0;
  // Lets the user move the window with the pointer, starting from the input event being
  // handled now.
  virtual void performWindowDragWithCurrentEvent() = 0;
};

// Makes windows and web views. Main thread only.
class Windowing {
 public:
  virtual ~Windowing() = default;
  virtual std::unique_ptr<Window> makeWindow(Size contentSize) = 0;
  virtual std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) = 0;
};

}  // namespace velto

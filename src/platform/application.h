#pragma once

#include <optional>

#include "platform/menu.h"

namespace velto {

// Event types as the page-facing commands name them.
constexpr int leftMouseDown = 1;
constexpr int leftMouseDragged = 6;

// What the application object tells its delegate. All calls come on the main thread.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  // Once, when the application has started and may open windows.
  virtual void applicationDidFinishLaunching() = 0;
  // Asked when the last window closed; true would end the application.
  virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
  // The application was launched again while running (the user asked to bring it up).
  virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
  // One of the application's windows became the active window while none was.
  virtual void applicationDidBecomeActive() = 0;
};

// The running application. Main thread only.
class Application {
 public:
  virtual ~Application() = default;
  // The delegate is not owned and must outlive `run`.
  virtual void setDelegate(ApplicationDelegate* delegate) = 0;
  virtual ApplicationDelegate* delegate() const = 0;
  // Runs the main loop; returns the exit status once the application has ended.
  virtual int run() = 0;
  // Brings the application to the front, ahead of other applications.
  virtual void activate() = 0;
  // Whether one of the application's windows is the active window.
  virtual bool isActive() const = 0;
  // Persists what must persist and ends the process at once, inside the caller.
  virtual void terminate() = 0;
  // The type of the input event being handled now (leftMouseDown, leftMouseDragged, ...),
  // or nothing outside the handling of an input event.
  virtual std::optional<int> currentEventType() const = 0;
  // Asks the user to look at the application, once; `kind` 10 is informational.
  virtual void requestUserAttention(int kind) = 0;
  virtual MenuBar& menuBar() = 0;
};

}  // namespace velto

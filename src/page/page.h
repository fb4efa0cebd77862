#pragma once

#include <string>

#include "platform/window.h"

namespace velto {

// What the parts a tab holds (its bridge and screen) may ask of the tab, so that they need
// not know the tab itself. Held weakly: the tab may close while their work is out. Main
// thread, except `js`.
class Page {
 public:
  virtual ~Page() = default;

  // Any thread. Evaluates `script` in the page later on the main thread, in call order.
  virtual void js(std::string script) = 0;
  // Calls the page's function `body`, whose one parameter `parameter` holds `argument`.
  virtual void callFunction(const std::string& body, const std::string& parameter,
                            const std::string& argument) = 0;
  // Moves the window with the pointer while the event being handled holds its button.
  virtual void dragWindow() = 0;
  // The window's open panel; `done` gets the chosen paths, or nothing when it is cancelled.
  virtual void beginOpenPanel(const OpenPanelOptions& options, OpenPanelDone done) = 0;
  // Opens another tab above this one.
  virtual void openTab() = 0;
};

}  // namespace velto

#pragma once

#include <sys/types.h>

#include <string>

namespace velto::testing {

// A Qt 5 text editor window in a process of its own (qt_text_window.py), reporting what it
// holds through a file.
class QtTextWindow {
 public:
  struct Options {
    // Taken over every key event, as a busy application does.
    int lagMilliseconds = 0;
    // Takes the keyboard focus; otherwise it stays a bystander.
    bool focused = true;
  };
  explicit QtTextWindow(Options options);
  ~QtTextWindow();
  QtTextWindow(const QtTextWindow&) = delete;
  QtTextWindow& operator=(const QtTextWindow&) = delete;

  // Whether it has started: focused, when it is to be.
  bool ready() const;
  // Everything the editor holds.
  std::string text() const;
  // Seconds of CPU time the process has spent so far.
  double cpuSeconds() const;

 private:
  std::string folder;
  std::string path;
  pid_t pid = -1;
};

}  // namespace velto::testing

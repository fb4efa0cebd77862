#pragma once

#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace velto::native {

// Reads another client's CLIPBOARD text over an X connection of its own, with a window no one
// sees: waiting for the owner's answer never runs the application's main loop, so nothing
// else of the application can run in the middle of a read. Every read is bounded in time and
// size.
class XSelectionReader {
 public:
  // No reads succeed when the display cannot be opened.
  explicit XSelectionReader(const char* displayName);
  ~XSelectionReader();
  XSelectionReader(const XSelectionReader&) = delete;
  XSelectionReader& operator=(const XSelectionReader&) = delete;

  // The text as UTF-8, or nothing when there is no owner, it offers no text, or it does not
  // answer in time.
  std::optional<std::string> read();

 private:
  Display* display;
  unsigned long window = 0;
  unsigned long clipboard = 0, utf8 = 0, incr = 0, property = 0;
};

}  // namespace velto::native

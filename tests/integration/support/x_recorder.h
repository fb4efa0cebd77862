#pragma once

#include <vector>

typedef struct _XDisplay Display;

namespace velto::testing {

// A window of another X client, on a connection of its own, that records the pointer and key
// input it gets. It lies above the other windows and has the keyboard focus.
class XRecorder {
 public:
  struct Event {
    int type = 0;
    // Relative to the window.
    int x = 0;
    int y = 0;
    unsigned button = 0;
    unsigned keycode = 0;
    // The key's meaning when the event arrived, Shift and the group taken into account.
    unsigned long keysym = 0;
  };

  // `coreOnly`: the connection speaks the core protocol only, as clients built without XKB do.
  XRecorder(int x, int y, int width, int height, bool coreOnly = false);
  ~XRecorder();
  XRecorder(const XRecorder&) = delete;
  XRecorder& operator=(const XRecorder&) = delete;

  // Records what has arrived, without waiting.
  void read();
  // Waits, without the main loop, until an event of `type` arrives; false after `seconds`.
  bool waitFor(int type, double seconds);
  // The recorded events of `type`.
  std::vector<Event> of(int type) const;
  // Takes the keyboard focus again.
  void focus();
  // From now on answers _NET_WM_PING as toolkits do, once it read what came before the ping.
  void answerPings();
  Display* connection() const { return display; }
  unsigned long window() const { return id; }

  std::vector<Event> events;
  // Keymap changes seen: MappingNotify, or XKB's map notification.
  int mappingChanges = 0;

 private:
  Event record(void* event);
  Display* display;
  unsigned long id;
  int xkbEvents = -1;
  unsigned long protocols = 0;
  unsigned long ping = 0;
};

}  // namespace velto::testing

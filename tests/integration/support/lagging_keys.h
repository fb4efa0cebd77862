#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

namespace velto::testing {

// Every window of this process made to take `lag` over each key event, for as long as this
// lives: GDK reads the display's next events only after that, as in a busy application.
class LaggingKeys {
 public:
  explicit LaggingKeys(std::chrono::milliseconds lag) {
    static std::chrono::milliseconds eventLag;
    eventLag = lag;
    gdk_event_handler_set(
        [](GdkEvent* event, gpointer) {
          if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE)
            std::this_thread::sleep_for(eventLag);
          gtk_main_do_event(event);
        },
        nullptr, nullptr);
  }
  ~LaggingKeys() {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
  }
  LaggingKeys(const LaggingKeys&) = delete;
  LaggingKeys& operator=(const LaggingKeys&) = delete;
};

}  // namespace velto::testing

#pragma once

#include <xcb/xcb.h>

#include <memory>

namespace velto::bench {

using XConnection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;

// A connection to $DISPLAY and its default screen; the screen is null when it failed.
struct XScreen {
  XConnection connection{nullptr, &xcb_disconnect};
  const xcb_screen_t* screen = nullptr;
};

XScreen connectScreen();

}  // namespace velto::bench

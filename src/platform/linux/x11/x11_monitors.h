#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/capture.h"

namespace velto::native {

// A monitor of an X screen, in root window coordinates.
struct X11Monitor {
  // The RandR monitor's name atom: stays the same while the monitor exists.
  std::uint32_t identifier = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;

  bool operator==(const X11Monitor&) const = default;
};

// The screen's active RandR monitors; the whole screen as one monitor when the server has
// no RandR 1.5. Empty when the connection fails.
std::vector<X11Monitor> listMonitors(xcb_connection_t* connection, const xcb_screen_t* screen);

// The monitors as shareable displays, placed relative to the main (primary, else first) one.
ShareableContent shareableContent(const std::vector<X11Monitor>& monitors);

}  // namespace velto::native

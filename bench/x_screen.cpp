/*
 * Connects through XCB, which also yields the default screen's number, then steps that many places
 * along the setup's roots to find it.
 */
#include "x_screen.h"

namespace velto::bench {

XScreen connectScreen() {
  XScreen x;
  int number = 0;
  x.connection.reset(xcb_connect(nullptr, &number));
  if (xcb_connection_has_error(x.connection.get())) return x;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(x.connection.get()));
  for (int i = 0; i < number && screens.rem; ++i) xcb_screen_next(&screens);
  x.screen = screens.rem ? screens.data : nullptr;
  return x;
}

}  // namespace velto::bench

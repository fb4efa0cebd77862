#include "platform/linux/x11/x11_connection.h"

namespace velto::native {

std::optional<XcbDisplay> connectDisplay(const std::string& name) {
  int number = 0;
  XcbConnection connection(xcb_connect(name.empty() ? nullptr : name.c_str(), &number));
  // xcb_connect never returns null: a failed connection is an object in the error state.
  if (xcb_connection_has_error(connection.get())) return std::nullopt;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (; screens.rem && number > 0; --number) xcb_screen_next(&screens);
  if (!screens.rem) return std::nullopt;
  return XcbDisplay{std::move(connection), screens.data};
}

}  // namespace velto::native

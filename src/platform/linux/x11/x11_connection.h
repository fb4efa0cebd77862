#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace velto::native {

// An xcb connection of its own: its errors stay with it, so a lost server never reaches
// GTK's Xlib handlers or ends the process.
struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// xcb hands out replies and events allocated with malloc.
struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct XcbDisplay {
  XcbConnection connection;
  xcb_screen_t* screen = nullptr;
};

// Connects to `name`, or to $DISPLAY when it is empty; nothing when no server answers.
std::optional<XcbDisplay> connectDisplay(const std::string& name);

}  // namespace velto::native

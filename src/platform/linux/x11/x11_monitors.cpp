/*
 * Asks the X server for its monitors through RandR, falls back to the root window's geometry, and
 * converts the result into displays placed around the main one. Each query blocks for its reply,
 * and a missing reply becomes an empty list or a step to the fallback.
 */
#include "platform/linux/x11/x11_monitors.h"

#include <xcb/randr.h>

#include <algorithm>

#include "platform/linux/x11/x11_connection.h"

namespace velto::native {

namespace {

bool hasMonitors(xcb_connection_t* connection) {
  // This data belongs to the connection, so unlike the replies it must not be freed.
  const auto* extension = xcb_get_extension_data(connection, &xcb_randr_id);
  if (!extension || !extension->present) return false;
  const XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
      connection, xcb_randr_query_version(connection, 1, 5), nullptr));
  // Monitor requests came with RandR 1.5: a server answering 1.4 gives false, 1.5 gives true.
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

std::vector<X11Monitor> randrMonitors(xcb_connection_t* connection, xcb_window_t root) {
  std::vector<X11Monitor> monitors;
  const XcbReply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
      connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
  if (!reply) return monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const auto& info = *it.data;
    // If every monitor is skipped here, the empty list sends listMonitors to the whole screen.
    if (info.width == 0 || info.height == 0) continue;
    monitors.push_back({info.name, info.x, info.y, info.width, info.height, info.primary != 0});
  }
  return monitors;
}

// The root window's current size: the connection's setup data keeps the size at connect time.
std::vector<X11Monitor> wholeScreen(xcb_connection_t* connection, xcb_window_t root) {
  const XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), nullptr));
  if (!geometry) return {};
  // With no monitor name to use, the root window's id serves as the identifier.
  return {{root, 0, 0, geometry->width, geometry->height, true}};
}

}  // namespace

std::vector<X11Monitor> listMonitors(xcb_connection_t* connection, const xcb_screen_t* screen) {
  if (hasMonitors(connection)) {
    auto monitors = randrMonitors(connection, screen->root);
    if (!monitors.empty()) return monitors;
  }
  return wholeScreen(connection, screen->root);
}

ShareableContent shareableContent(const std::vector<X11Monitor>& monitors) {
  ShareableContent content;
  if (monitors.empty()) return content;
  const auto primary =
      std::find_if(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
  // The main monitor's corner becomes the origin, so offsets can be negative: with the main one at
  // x 1920, a monitor at x 0 is placed at -1920.
  const X11Monitor& main = primary != monitors.end() ? *primary : monitors.front();
  content.mainDisplay = main.identifier;
  for (const auto& m : monitors)
    content.displays.push_back({m.identifier, m.x - main.x, m.y - main.y, m.width, m.height});
  return content;
}

}  // namespace velto::native

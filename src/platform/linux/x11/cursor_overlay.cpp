#include "platform/linux/x11/cursor_overlay.h"

#include <xcb/xfixes.h>

#include <algorithm>

#include "platform/linux/x11/x11_connection.h"

namespace velto::native {

CursorOverlay::~CursorOverlay() {
  if (image) pixman_image_unref(image);
}

void CursorOverlay::refresh(xcb_connection_t* connection) {
  const XcbReply<xcb_xfixes_get_cursor_image_reply_t> reply(xcb_xfixes_get_cursor_image_reply(
      connection, xcb_xfixes_get_cursor_image(connection), nullptr));
  if (!reply) return;
  const std::uint32_t* data = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
  pixels.assign(data, data + xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()));
  width = reply->width;
  height = reply->height;
  hotX = reply->xhot;
  hotY = reply->yhot;
  x = reply->x;
  y = reply->y;
  const bool whole = !pixels.empty() && pixels.size() == static_cast<std::size_t>(width) * height;
  if (image) pixman_image_unref(image);
  image = whole ? pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4)
                : nullptr;
  visible = image != nullptr;
}

bool CursorOverlay::track(xcb_connection_t* connection, xcb_window_t root) {
  const XcbReply<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
  if (!pointer) return false;
  const bool shown = pointer->same_screen && image;
  const bool moved = shown != visible || pointer->root_x != x || pointer->root_y != y;
  x = pointer->root_x;
  y = pointer->root_y;
  visible = shown;
  return moved;
}

bool CursorOverlay::touches(const X11Monitor& monitor) const {
  return visible && left() < monitor.x + monitor.width && left() + width > monitor.x &&
         top() < monitor.y + monitor.height && top() + height > monitor.y;
}

void CursorOverlay::draw(pixman_image_t* frame, const X11Monitor& monitor) const {
  if (!visible) return;
  // pixman clips to the frame, so a cursor across the monitor's edge shows its part.
  pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, frame, 0, 0, 0, 0, left() - monitor.x,
                           top() - monitor.y, width, height);
}

RowSpan CursorOverlay::rowsOn(const X11Monitor& monitor) const {
  if (!touches(monitor)) return {};
  return {std::max(top() - monitor.y, 0), std::min(top() + height - monitor.y, monitor.height)};
}

}  // namespace velto::native

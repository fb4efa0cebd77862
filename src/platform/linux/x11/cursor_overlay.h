#pragma once

#include <pixman.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/linux/x11/row_spans.h"
#include "platform/linux/x11/x11_monitors.h"

namespace velto::native {

// The pointer's image and place, as XFixes reports them, drawn over captured frames.
class CursorOverlay {
 public:
  CursorOverlay() = default;
  ~CursorOverlay();
  CursorOverlay(const CursorOverlay&) = delete;
  CursorOverlay& operator=(const CursorOverlay&) = delete;

  // Fetches the current image and place.
  void refresh(xcb_connection_t* connection);
  // Asks the server where the pointer is now; true when it moved. A pointer on another
  // screen hides the cursor.
  bool track(xcb_connection_t* connection, xcb_window_t root);
  // Whether the cursor covers part of `monitor`.
  bool touches(const X11Monitor& monitor) const;
  // Composites the cursor over `frame`, which shows `monitor`.
  void draw(pixman_image_t* frame, const X11Monitor& monitor) const;
  // The rows of `monitor`, from its top, that draw() covers; none when it does not touch it.
  RowSpan rowsOn(const X11Monitor& monitor) const;

 private:
  int left() const { return x - hotX; }
  int top() const { return y - hotY; }

  // Premultiplied ARGB, as XFixes sends it.
  std::vector<std::uint32_t> pixels;
  pixman_image_t* image = nullptr;
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  int x = 0;
  int y = 0;
  bool visible = false;
};

}  // namespace velto::native

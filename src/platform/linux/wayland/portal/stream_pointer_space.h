#pragma once

#include <vector>

namespace velto::native {

// The extent a compositor reads a screen-cast stream's absolute pointer positions in, which
// is not the stream size the portal tells on every desktop: mutter reads the stream's video
// pixels (more than the portal's logical size with fractional scaling on), KWin the output's
// logical pixels (fewer than the portal's physical size at a scale above 1).
struct PixelExtent {
  int width = 0;
  int height = 0;
  bool operator==(const PixelExtent&) const = default;
};

// An output as the compositor tells its clients: logical size and integer buffer scale.
struct OutputExtent {
  PixelExtent logical;
  int scale = 1;
};

enum class StreamPointerSpace { videoPixels, logicalOutput };

// By the desktop named as XDG_CURRENT_DESKTOP names it, which is also what picks the portal's
// backend: KDE's reads logical pixels, the others video pixels.
StreamPointerSpace streamPointerSpace(const char* currentDesktop);

// `video` is empty until the capture agreed on a size; the portal's size stands in until then.
PixelExtent streamPointerExtent(StreamPointerSpace space, PixelExtent portal, PixelExtent video,
                                const std::vector<OutputExtent>& outputs);

}  // namespace velto::native

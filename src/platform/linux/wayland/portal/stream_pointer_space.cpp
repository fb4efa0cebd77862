/*
 * Works out the extent that absolute pointer positions are given in for a shared stream. The
 * desktop's name picks the space; from it comes either the logical size of the matching output or
 * the video's size, with the portal's size wherever neither can be told.
 */
#include "platform/linux/wayland/portal/stream_pointer_space.h"

#include <cmath>
#include <string_view>

namespace velto::native {

namespace {

// Compares whole entries of a colon-separated list: "KDE" is found in "X:KDE" but not in "KDEX".
bool named(std::string_view list, std::string_view desktop) {
  while (!list.empty()) {
    const auto colon = list.find(':');
    if (list.substr(0, colon) == desktop) return true;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return false;
}

// The size check comes first, so that no height of 0 is divided by. 2560x1440 and 3840x2160 both
// give 1.78 and match; 1920x1200 gives 1.6 and does not.
bool sameShape(PixelExtent a, PixelExtent b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 &&
         std::abs(static_cast<double>(a.width) / a.height -
                  static_cast<double>(b.width) / b.height) < 0.01;
}

// The shared output's logical size: the output the portal's physical size is of, at its
// integer scale; else the one output of that shape (a fractional scale rounds the buffer
// scale up).
PixelExtent logicalOf(PixelExtent portal, const std::vector<OutputExtent>& outputs) {
  for (const auto& output : outputs)
    if (PixelExtent{output.logical.width * output.scale, output.logical.height * output.scale} ==
        portal)
      return output.logical;
  const OutputExtent* shaped = nullptr;
  // A portal size of 3840x2160 at a scale of 1.5 has a logical 2560x1440 with buffer scale 2: the
  // loop above computes 5120x2880 and misses it, the shape finds it.
  for (const auto& output : outputs)
    if (sameShape(output.logical, portal)) {
      // Two outputs of one shape leave no way to tell which is shared.
      if (shaped) return portal;
      shaped = &output;
    }
  return shaped ? shaped->logical : portal;
}

}  // namespace

StreamPointerSpace streamPointerSpace(const char* currentDesktop) {
  return currentDesktop && named(currentDesktop, "KDE") ? StreamPointerSpace::logicalOutput
                                                        : StreamPointerSpace::videoPixels;
}

PixelExtent streamPointerExtent(StreamPointerSpace space, PixelExtent portal, PixelExtent video,
                                const std::vector<OutputExtent>& outputs) {
  if (space == StreamPointerSpace::logicalOutput) return logicalOf(portal, outputs);
  return video.width > 0 && video.height > 0 ? video : portal;
}

}  // namespace velto::native

#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>

#include "platform/capture.h"

// Declared only, so that a PipeWire capture holding these frames sees no X header.
struct xcb_connection_t;

namespace velto::native {

// A frame of 32-bit pixels with a pixman view of it, either in a shared memory segment
// the X server writes into or in plain memory. Any thread may destroy it.
class CaptureSurface {
 public:
  // A segment attached to this process and to `connection`; null when the server refuses it.
  static std::unique_ptr<CaptureSurface> shared(xcb_connection_t* connection, int width,
                                                int height);
  static std::unique_ptr<CaptureSurface> local(int width, int height);
  ~CaptureSurface();
  CaptureSurface(const CaptureSurface&) = delete;
  CaptureSurface& operator=(const CaptureSurface&) = delete;

  // The pixels as a sample encoded at `outputWidth` x `outputHeight` (0: their own size).
  Sample sample(PixelOrder order = PixelOrder::bgra, int outputWidth = 0,
                int outputHeight = 0) const {
    return {true, pixels, width, height, stride, order, outputWidth, outputHeight};
  }
  pixman_image_t* image() const { return view; }
  unsigned char* data() const { return pixels; }
  int rowBytes() const { return stride; }
  // The server's name of the shared segment.
  std::uint32_t segment() const { return seg; }

 private:
  CaptureSurface(unsigned char* pixels, int width, int height,
                 std::unique_ptr<std::uint32_t[]> memory);

  unsigned char* pixels;
  int width;
  int height;
  int stride;
  pixman_image_t* view;
  std::uint32_t seg = 0;
  // Plain memory; null for a shared segment.
  std::unique_ptr<std::uint32_t[]> memory;
};

}  // namespace velto::native

#pragma once

#include <cstdint>
#include <vector>

#include "platform/capture.h"

namespace velto::native {

// Full-range YCbCr 4:2:0 planes, as JPEG codes them, or some of their rows. Not owning.
struct Planes {
  std::uint8_t* y = nullptr;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  int yStride = 0;
  int uvStride = 0;
  int width = 0;
  int height = 0;

  // Rows [first, first + count); `first` is even, so the chroma rows split with them.
  Planes rows(int first, int count) const;
};

// Memory for planes, kept between frames.
class PlaneBuffer {
 public:
  Planes resize(int width, int height);

 private:
  std::vector<std::uint8_t> bytes;
};

// A sample turned into planes at its output size, in parts that may run side by side, each
// computing its rows as the whole frame in one piece would. Scaling is libyuv's: a box filter
// where the frame shrinks to half or less; between, libyuv filters bilinearly, and the frame
// is converted first and its planes scaled, which is faster and keeps more detail than
// scaling the pixels.
class FramePlanes {
 public:
  // `converted` keeps the frame converted at its captured size, when that comes first.
  FramePlanes(const Sample& sample, int width, int height, PlaneBuffer& converted);

  // Converting the frame at its captured size comes first: convertPart for each of `parts`
  // parts, then scaleConverted once.
  bool convertsFirst() const { return convertFirst; }
  bool convertPart(int part, int parts) const;
  bool scaleConverted(const Planes& output) const;
  // Otherwise output rows [from, from + count) are made here, `from` even.
  bool outputRows(int from, int count, const Planes& output) const;

 private:
  const Sample& sample;
  int width;
  int height;
  bool convertFirst;
  Planes converted;
};

}  // namespace velto::native

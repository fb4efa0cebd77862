/*
 * Turns captured 32-bit pixels into 4:2:0 planes at an output size by one of two routes, picked in
 * the constructor. For a moderate shrink, convertPart fills the shared converted planes band by
 * band and scaleConverted then resamples them in one go, so it has to wait until every band is
 * done. Otherwise outputRows scales and converts a band straight into the output. Bands start on
 * even rows, so no two of them write the same chroma row.
 */
#include "platform/linux/frames/frame_planes.h"

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <algorithm>

namespace velto::native {

namespace {

// Rounds up, so an odd last column or row still gets a chroma sample: 5 pixels need 3.
int chroma(int size) {
  return (size + 1) / 2;
}

// `rows` rows of 32-bit pixels into the planes' first rows.
bool convert(const std::uint8_t* pixels, int stride, PixelOrder order, const Planes& to) {
  // libyuv names formats by their little-endian word, so its ARGB is B, G, R, A in memory.
  const auto convert = order == PixelOrder::bgra ? libyuv::ARGBToJ420 : libyuv::ABGRToJ420;
  return convert(pixels, stride, to.y, to.yStride, to.u, to.uvStride, to.v, to.uvStride, to.width,
                 to.height) == 0;
}

}  // namespace

Planes Planes::rows(int first, int count) const {
  return {y + static_cast<std::ptrdiff_t>(first) * yStride,
          u + static_cast<std::ptrdiff_t>(first / 2) * uvStride,
          v + static_cast<std::ptrdiff_t>(first / 2) * uvStride,
          yStride,
          uvStride,
          width,
          count};
}

Planes PlaneBuffer::resize(int width, int height) {
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  const std::size_t each = static_cast<std::size_t>(chroma(width)) * chroma(height);
  // The buffer only grows, and growing may move it, which leaves planes returned earlier dangling.
  // A 5x3 frame takes 15 + 2 * 6 = 27 bytes.
  bytes.resize(std::max(bytes.size(), luma + 2 * each));
  std::uint8_t* base = bytes.data();
  return {base, base + luma, base + luma + each, width, chroma(width), width, height};
}

// 1920x1080 to 1280x720 converts first, since 2 * 1280 > 1920; to 960x540 it does not. The sample
// is kept by reference and must outlive this object.
FramePlanes::FramePlanes(const Sample& sample, int width, int height, PlaneBuffer& converted)
    : sample(sample),
      width(width),
      height(height),
      // libyuv's pixel scaler box-filters only what shrinks to half or less.
      convertFirst(width < sample.width && height < sample.height &&
                   (2 * width > sample.width || 2 * height > sample.height)) {
  if (convertFirst) this->converted = converted.resize(sample.width, sample.height);
}

bool FramePlanes::convertPart(int part, int parts) const {
  // Rounded up to an even count: 1080 rows in 7 parts give 156 each, and the last part gets the
  // remaining 144. With few rows, later parts can be left with none, which counts as success.
  const int rowsEach = ((sample.height + parts - 1) / parts + 1) & ~1;
  const int from = part * rowsEach;
  const int count = std::min(rowsEach, sample.height - from);
  if (count <= 0) return true;
  return convert(sample.pixels + static_cast<std::ptrdiff_t>(from) * sample.stride, sample.stride,
                 sample.order, converted.rows(from, count));
}

bool FramePlanes::scaleConverted(const Planes& output) const {
  return libyuv::I420Scale(converted.y, converted.yStride, converted.u, converted.uvStride,
                           converted.v, converted.uvStride, converted.width, converted.height,
                           output.y, output.yStride, output.u, output.uvStride, output.v,
                           output.uvStride, output.width, output.height, libyuv::kFilterBox) == 0;
}

bool FramePlanes::outputRows(int from, int count, const Planes& output) const {
  const Planes to = output.rows(from, count);
  if (width == sample.width && height == sample.height)
    return convert(sample.pixels + static_cast<std::ptrdiff_t>(from) * sample.stride, sample.stride,
                   sample.order, to);
  // libyuv's clipped scaler computes every row as scaling the whole frame would; it takes
  // the whole destination's origin and writes the clipped rows only.
  thread_local std::vector<std::uint8_t> scaled;
  const int stride = width * 4;
  scaled.resize(std::max(scaled.size(), static_cast<std::size_t>(stride) * count));
  // This address lies before the buffer, hence integer arithmetic instead of a pointer outside the
  // array. Row `from` then lands exactly on scaled.data().
  const std::uintptr_t origin =
      reinterpret_cast<std::uintptr_t>(scaled.data()) - static_cast<std::uintptr_t>(from) * stride;
  if (libyuv::ARGBScaleClip(sample.pixels, sample.stride, sample.width, sample.height,
                            reinterpret_cast<std::uint8_t*>(origin), stride, width, height, 0, from,
                            width, count, libyuv::kFilterBox) != 0)
    return false;
  return convert(scaled.data(), stride, sample.order, to);
}

}  // namespace velto::native

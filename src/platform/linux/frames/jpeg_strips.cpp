/*
 * Compresses bands of planes into separate baseline JPEGs and splices them into one image without
 * recoding. It works because a JPEG decoder resets its DC prediction at every restart marker,
 * which is the state each strip was encoded from. joinStrips locates the parts of each strip with
 * layoutOf, keeps the headers of the first strip only, and puts a restart marker between the
 * entropy-coded data of neighbours. All strips must therefore share width, quality and
 * subsampling.
 */
#include "platform/linux/frames/jpeg_strips.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace velto::native {

namespace {

std::size_t readShort(const std::vector<unsigned char>& bytes, std::size_t at) {
  return static_cast<std::size_t>(bytes[at]) << 8 | bytes[at + 1];
}

void appendShort(std::vector<unsigned char>& bytes, std::size_t value) {
  bytes.push_back(static_cast<unsigned char>(value >> 8));
  bytes.push_back(static_cast<unsigned char>(value & 0xff));
}

// Where a libjpeg JPEG's parts are: its frame header (SOF0), its scan header (SOS) and the
// entropy-coded data between the scan header and the end marker.
struct Layout {
  // Zero means not found: offset 0 holds the start marker, so no segment can begin there.
  std::size_t frame = 0;
  std::size_t scan = 0;
  std::size_t data = 0;
  std::size_t end = 0;
};

std::optional<Layout> layoutOf(const std::vector<unsigned char>& jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8 || jpeg[jpeg.size() - 2] != 0xff ||
      jpeg.back() != 0xd9)
    return std::nullopt;
  Layout layout;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xff) {
    const unsigned char marker = jpeg[at + 1];
    // The length counts its own two bytes but not the marker's two, so a segment at 2 with length
    // 16 is followed by one at 20.
    const std::size_t length = readShort(jpeg, at + 2);
    if (marker == 0xc0) layout.frame = at;
    if (marker == 0xda) {
      layout.scan = at;
      layout.data = at + 2 + length;
      layout.end = jpeg.size() - 2;
      // A scan without a preceding SOF0, as in a progressive JPEG, is refused, and so is a scan
      // header that runs into the end marker.
      return layout.frame && layout.data <= layout.end ? std::optional(layout) : std::nullopt;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

bool compressPlanes(const Planes& planes, int quality, std::vector<unsigned char>& jpeg) {
  // One compressor per thread: a handle is not safe to share between threads.
  thread_local const std::unique_ptr<void, decltype(&tjDestroy)> compressor(tjInitCompress(),
                                                                            &tjDestroy);
  if (!compressor || planes.width <= 0 || planes.height <= 0) return false;
  // The worst-case buffer is megabytes; kept per thread, it is not cleared again for every
  // strip, and only the JPEG itself is copied out.
  thread_local std::vector<unsigned char> scratch;
  scratch.resize(
      std::max<std::size_t>(scratch.size(), tjBufSize(planes.width, planes.height, TJSAMP_420)));
  const unsigned char* sources[] = {planes.y, planes.u, planes.v};
  const int strides[] = {planes.yStride, planes.uvStride, planes.uvStride};
  unsigned char* out = scratch.data();
  // Passed in as the buffer's capacity and overwritten with the length of the JPEG.
  // TJFLAG_NOREALLOC keeps the library from replacing the buffer, which the vector owns.
  unsigned long size = scratch.size();
  if (tjCompressFromYUVPlanes(compressor.get(), sources, planes.width, strides, planes.height,
                              TJSAMP_420, &out, &size, quality,
                              TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0)
    return false;
  jpeg.assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(size));
  return true;
}

// `stripMcus` is the restart interval, so every strip but the last must hold exactly that many
// MCUs. At 4:2:0 an MCU covers 16x16 pixels: a strip 1920 wide and 64 high has 120 * 4 = 480.
std::optional<std::vector<unsigned char>> joinStrips(
    const std::vector<std::vector<unsigned char>>& strips, int height, int stripMcus) {
  std::vector<Layout> layouts;
  std::size_t total = 0;
  for (const auto& strip : strips) {
    const auto layout = layoutOf(strip);
    if (!layout) return std::nullopt;
    layouts.push_back(*layout);
    total += strip.size();
  }
  // Both values go into 16-bit header fields, and a restart interval of 0 would turn restarts off.
  if (layouts.empty() || stripMcus <= 0 || stripMcus > 0xffff || height <= 0 || height > 0xffff)
    return std::nullopt;
  std::vector<unsigned char> jpeg;
  // The 6 extra bytes are the restart interval segment; each later strip sheds more header than
  // its 2-byte restart marker adds.
  jpeg.reserve(total + 6);
  const auto& first = strips.front();
  const Layout& head = layouts.front();
  jpeg.insert(jpeg.end(), first.begin(), first.begin() + static_cast<std::ptrdiff_t>(head.scan));
  // The frame header's height: after the marker, the length and the sample precision.
  jpeg[head.frame + 5] = static_cast<unsigned char>(height >> 8);
  jpeg[head.frame + 6] = static_cast<unsigned char>(height & 0xff);
  // The restart interval segment (DRI) has to come before the scan header it applies to. Its
  // length of 4 covers itself and the interval.
  jpeg.insert(jpeg.end(), {0xff, 0xdd});
  appendShort(jpeg, 4);
  appendShort(jpeg, static_cast<std::size_t>(stripMcus));
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const auto& strip = strips[i];
    const Layout& layout = layouts[i];
    // Restart markers cycle through 0xd0 to 0xd7: strip 1 is preceded by 0xd0, strip 8 by 0xd7 and
    // strip 9 by 0xd0 again.
    if (i == 0)
      jpeg.insert(jpeg.end(), strip.begin() + static_cast<std::ptrdiff_t>(head.scan),
                  strip.begin() + static_cast<std::ptrdiff_t>(head.data));
    else
      jpeg.insert(jpeg.end(), {0xff, static_cast<unsigned char>(0xd0 + (i - 1) % 8)});
    jpeg.insert(jpeg.end(), strip.begin() + static_cast<std::ptrdiff_t>(layout.data),
                strip.begin() + static_cast<std::ptrdiff_t>(layout.end));
  }
  jpeg.insert(jpeg.end(), {0xff, 0xd9});
  return jpeg;
}

}  // namespace velto::native

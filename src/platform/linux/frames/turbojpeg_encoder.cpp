#include "platform/linux/frames/turbojpeg_encoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace velto::native {

std::optional<std::vector<unsigned char>> TurboJpegEncoder::encode(const Sample& sample, int quality) {
  // One compressor per thread: frames are encoded on their queue, and a handle is not
  // safe to share between threads.
  thread_local const std::unique_ptr<void, decltype(&tjDestroy)> compressor(tjInitCompress(), &tjDestroy);
  if (!compressor || !sample.pixels || sample.width <= 0 || sample.height <= 0) return std::nullopt;
  // The worst-case buffer is megabytes; kept per thread, it is not cleared again for every
  // frame, and only the few hundred kilobytes of the JPEG itself are copied out.
  thread_local std::vector<unsigned char> scratch;
  scratch.resize(std::max<std::size_t>(scratch.size(), tjBufSize(sample.width, sample.height, TJSAMP_420)));
  unsigned char* jpeg = scratch.data();
  unsigned long size = scratch.size();
  if (tjCompress2(compressor.get(), sample.pixels, sample.width, sample.stride, sample.height, TJPF_BGRA, &jpeg,
                  &size, TJSAMP_420, quality, TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0)
    return std::nullopt;
  return std::vector<unsigned char>(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace velto::native

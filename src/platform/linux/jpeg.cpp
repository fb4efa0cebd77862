#include "platform/linux/jpeg.h"

#include <turbojpeg.h>

#include <chrono>
#include <memory>

namespace velto::native {

std::optional<std::vector<unsigned char>> TurboJpegEncoder::encode(const Sample& sample, int quality) {
  // One compressor per thread: frames are encoded on their queue, and a handle is not
  // safe to share between threads.
  thread_local const std::unique_ptr<void, decltype(&tjDestroy)> compressor(tjInitCompress(), &tjDestroy);
  if (!compressor || !sample.pixels || sample.width <= 0 || sample.height <= 0) return std::nullopt;
  // Compressed straight into the buffer that is returned: no copy of the JPEG either.
  std::vector<unsigned char> bytes(tjBufSize(sample.width, sample.height, TJSAMP_420));
  unsigned char* jpeg = bytes.data();
  unsigned long size = bytes.size();
  if (tjCompress2(compressor.get(), sample.pixels, sample.width, sample.stride, sample.height, TJPF_BGRA, &jpeg,
                  &size, TJSAMP_420, quality, TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0)
    return std::nullopt;
  bytes.resize(size);
  return bytes;
}

double SteadyClock::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace velto::native

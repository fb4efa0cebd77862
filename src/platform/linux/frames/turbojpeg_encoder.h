#pragma once

#include <memory>

#include "platform/capture.h"
#include "platform/linux/frames/strip_pool.h"

namespace velto::native {

// libjpeg-turbo from YCbCr planes that libyuv converts and scales the pixels to: both are
// faster at it than libjpeg-turbo's own conversion or pixman. With more than one thread a
// frame is cut into strips of whole MCU rows, made and encoded side by side and joined into
// one baseline JPEG whose picture is the one-piece encoding's, pixel for pixel.
class TurboJpegEncoder final : public JpegEncoder {
 public:
  // One thread: every frame in one piece on the caller's thread, and no pool.
  explicit TurboJpegEncoder(int threads = defaultThreads());
  std::optional<std::vector<unsigned char>> encode(const Sample& sample, int quality) override;

  // The cores this process may run on, up to the few that still pay at 1920 pixels wide.
  static int defaultThreads();

 private:
  // part(0) … part(count - 1), side by side on the pool when there is one.
  void runParts(int count, const std::function<void(int)>& part);

  int threads;
  std::unique_ptr<StripPool> pool;
};

}  // namespace velto::native

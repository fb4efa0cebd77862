#pragma once

#include <memory>
#include <vector>

#include "platform/capture.h"
#include "platform/linux/frames/strip_memory.h"
#include "platform/linux/frames/strip_pool.h"

namespace velto::native {

// libjpeg-turbo from YCbCr planes that libyuv converts and scales the pixels to: both are
// faster at it than libjpeg-turbo's own conversion or pixman. With more than one thread a
// frame is cut into strips of whole MCU rows, made and encoded side by side and joined into
// one baseline JPEG whose picture is the one-piece encoding's, pixel for pixel. The strips of
// a source's last sample are kept: where the next sample's rows did not change, its strips
// are the kept ones.
class TurboJpegEncoder final : public JpegEncoder {
 public:
  // One thread: every frame in one piece on the caller's thread, and no pool.
  explicit TurboJpegEncoder(int threads = defaultThreads());
  std::optional<std::vector<unsigned char>> encode(const Sample& sample, int quality) override;

  // The cores this process may run on, up to the few that still pay at 1920 pixels wide.
  static int defaultThreads();

 private:
  struct StripPlan {
    int rows = 0;
    int count = 0;
    // MCUs in a strip: the restart interval.
    int mcus = 0;
  };
  StripPlan planStrips(int width, int height) const;
  // Makes the strips numbered in `remade` of `sample` at `width` x `height`.
  bool makeStrips(const Sample& sample, int width, int height, int quality, const StripPlan& plan,
                  const std::vector<int>& remade, std::vector<std::vector<unsigned char>>& strips);
  // part(0) … part(count - 1), side by side on the pool when there is one.
  void runParts(int count, const std::function<void(int)>& part);

  int threads;
  std::unique_ptr<StripPool> pool;
  StripMemory memory;
};

}  // namespace velto::native

#include "platform/linux/frames/turbojpeg_encoder.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/linux/frames/frame_planes.h"
#include "platform/linux/frames/jpeg_strips.h"

namespace velto::native {

namespace {

// 4:2:0: an MCU is 16 by 16 pixels.
constexpr int mcuSize = 16;
// Past this many strips of a 1920-pixel frame, waking threads costs what they save.
constexpr int mostThreads = 8;

struct StripPlan {
  int rows = 0;
  int count = 0;
  // MCUs in a strip: the restart interval.
  int mcus = 0;
};

StripPlan planStrips(int width, int height, int threads) {
  const int mcuRows = (height + mcuSize - 1) / mcuSize;
  const int mcusPerRow = (width + mcuSize - 1) / mcuSize;
  // A restart interval is a 16-bit count of MCUs.
  const int perStrip =
      std::clamp((mcuRows + threads - 1) / threads, 1, std::max(1, 0xffff / mcusPerRow));
  return {perStrip * mcuSize, (mcuRows + perStrip - 1) / perStrip, perStrip * mcusPerRow};
}

}  // namespace

TurboJpegEncoder::TurboJpegEncoder(int threads)
    : threads(std::max(threads, 1)),
      pool(this->threads > 1 ? std::make_unique<StripPool>(this->threads) : nullptr) {}

int TurboJpegEncoder::defaultThreads() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int available = sched_getaffinity(0, sizeof cores, &cores) == 0
                            ? CPU_COUNT(&cores)
                            : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(available, 1, mostThreads);
}

void TurboJpegEncoder::runParts(int count, const std::function<void(int)>& part) {
  if (pool && count > 1) return pool->run(count, part);
  for (int i = 0; i < count; ++i) part(i);
}

std::optional<std::vector<unsigned char>> TurboJpegEncoder::encode(const Sample& sample,
                                                                   int quality) {
  if (!sample.pixels || sample.width <= 0 || sample.height <= 0 || sample.stride < sample.width * 4)
    return std::nullopt;
  const int width = sample.outputWidth > 0 ? sample.outputWidth : sample.width;
  const int height = sample.outputHeight > 0 ? sample.outputHeight : sample.height;
  // Kept by the calling thread between frames; the parts write disjoint rows of them.
  thread_local PlaneBuffer convertedBuffer, outputBuffer;
  const FramePlanes frame(sample, width, height, convertedBuffer);
  const Planes output = outputBuffer.resize(width, height);
  std::atomic<bool> failed{false};
  if (frame.convertsFirst()) {
    runParts(threads, [&](int part) {
      if (!frame.convertPart(part, threads)) failed.store(true);
    });
    if (failed.load() || !frame.scaleConverted(output)) return std::nullopt;
  }
  const StripPlan plan = planStrips(width, height, threads);
  std::vector<std::vector<unsigned char>> strips(static_cast<std::size_t>(plan.count));
  runParts(plan.count, [&](int index) {
    const int first = index * plan.rows;
    const int count = std::min(plan.rows, height - first);
    if ((!frame.convertsFirst() && !frame.outputRows(first, count, output)) ||
        !compressPlanes(output.rows(first, count), quality,
                        strips[static_cast<std::size_t>(index)]))
      failed.store(true);
  });
  if (failed.load()) return std::nullopt;
  if (plan.count == 1) return std::move(strips.front());
  return joinStrips(strips, height, plan.mcus);
}

}  // namespace velto::native

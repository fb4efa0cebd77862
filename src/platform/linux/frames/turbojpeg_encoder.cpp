/*
 * Encodes a sample as strips and joins them into one JPEG. `encode` plans the strips, takes the
 * source's kept ones from memory and lists those whose rows may have changed; `makeStrips` remakes
 * only these, on the pool if there is one. The finished set goes back into memory for the next
 * sample.
 */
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
// Past this many strips of a 1920-pixel frame, threads running at once slow each other more
// than they save: at 4K on 8 threads a frame cost 1.5 times the CPU of one piece, on 4 threads
// 1.1 times, at much the same latency.
constexpr int mostThreads = 4;

}  // namespace

// Divides the MCU rows among the threads, rounding up. With 4 threads, 1920x1080 has 68 MCU rows
// of 120 MCUs, giving 4 strips of 17 rows: 272 pixel rows and 2040 MCUs each, the last cut short
// at 264 pixel rows. The 16-bit cap can give more strips than threads.
TurboJpegEncoder::StripPlan TurboJpegEncoder::planStrips(int width, int height) const {
  const int mcuRows = (height + mcuSize - 1) / mcuSize;
  const int mcusPerRow = (width + mcuSize - 1) / mcuSize;
  // A restart interval is a 16-bit count of MCUs.
  const int perStrip =
      std::clamp((mcuRows + threads - 1) / threads, 1, std::max(1, 0xffff / mcusPerRow));
  return {perStrip * mcuSize, (mcuRows + perStrip - 1) / perStrip, perStrip * mcusPerRow};
}

// The pool is sized from the member, already raised to at least 1, not from the raw parameter;
// this relies on `threads` being declared before `pool`.
TurboJpegEncoder::TurboJpegEncoder(int threads)
    : threads(std::max(threads, 1)),
      pool(this->threads > 1 ? std::make_unique<StripPool>(this->threads) : nullptr) {}

int TurboJpegEncoder::defaultThreads() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // The fallback may report 0 cores when the number is unknown; the clamp turns that into 1.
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
  const StripPlan plan = planStrips(width, height);
  // Taking removes the entry, so a failure below leaves nothing kept and the source's next sample
  // is made whole. Source 0 is never remembered.
  KeptStrips kept = sample.source ? memory.take(sample.source) : KeptStrips{};
  const bool reuse = kept.precede(sample, width, height, quality) &&
                     kept.strips.size() == static_cast<std::size_t>(plan.count);
  if (!reuse) kept.strips.assign(static_cast<std::size_t>(plan.count), {});
  std::vector<int> remade;
  for (int index = 0; index < plan.count; ++index) {
    const int first = index * plan.rows;
    if (!reuse || rowsChanged(sample, height, first, std::min(plan.rows, height - first)))
      remade.push_back(index);
  }
  // When no strip needs remaking, the pixels are not converted at all.
  if (!remade.empty() && !makeStrips(sample, width, height, quality, plan, remade, kept.strips))
    return std::nullopt;
  auto jpeg = plan.count == 1 ? std::optional(kept.strips.front())
                              : joinStrips(kept.strips, height, plan.mcus);
  if (jpeg && sample.source)
    memory.keep(sample.source, {sample.sequence, sample.width, sample.height, sample.order, width,
                                height, quality, std::move(kept.strips)});
  return jpeg;
}

bool TurboJpegEncoder::makeStrips(const Sample& sample, int width, int height, int quality,
                                  const StripPlan& plan, const std::vector<int>& remade,
                                  std::vector<std::vector<unsigned char>>& strips) {
  // Kept by the calling thread between frames; the parts write disjoint rows of them.
  thread_local PlaneBuffer convertedBuffer, outputBuffer;
  const FramePlanes frame(sample, width, height, convertedBuffer);
  // Resolved here on the calling thread: naming the thread_local buffer inside a part would give a
  // worker its own.
  const Planes output = outputBuffer.resize(width, height);
  std::atomic<bool> failed{false};
  if (frame.convertsFirst()) {
    runParts(threads, [&](int part) {
      if (!frame.convertPart(part, threads)) failed.store(true);
    });
    // Scaling needs every converted part, so it waits for `runParts` to return; the parts below
    // then only encode.
    if (failed.load() || !frame.scaleConverted(output)) return false;
  }
  runParts(static_cast<int>(remade.size()), [&](int part) {
    const int index = remade[static_cast<std::size_t>(part)];
    const int first = index * plan.rows;
    const int count = std::min(plan.rows, height - first);
    if ((!frame.convertsFirst() && !frame.outputRows(first, count, output)) ||
        !compressPlanes(output.rows(first, count), quality,
                        strips[static_cast<std::size_t>(index)]))
      failed.store(true);
  });
  return !failed.load();
}

}  // namespace velto::native

#include "frame_stages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "raw_capture.h"
#include "screen/screen.h"
#include "share_support.h"
#include "text/base64.h"

namespace velto::bench {

namespace {

constexpr int repeats = 40;
// The rows a cursor-sized change touches.
constexpr int squareRows = 32;

struct StageTime {
  double wallMs = 0;
  double cpuMs = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// False from `stage` ends the timing with nothing.
StageTime timeStage(const std::function<bool()>& stage) {
  std::vector<double> walls, cpus;
  for (int i = 0; i < repeats; ++i) {
    const double cpu = processCpu(), wall = now();
    if (!stage()) return {};
    walls.push_back((now() - wall) * 1000);
    cpus.push_back((processCpu() - cpu) * 1000);
  }
  return {median(walls), median(cpus)};
}

void stageRow(const std::string& name, const StageTime& time) {
  std::printf("  %-52s  wall %6.2f ms  CPU %6.2f ms\n", name.c_str(), time.wallMs, time.cpuMs);
}

}  // namespace

void printFrameStages(RawCapture& raw, int screenHeight, JpegEncoder& serial, JpegEncoder& strips,
                      int threads) {
  std::printf("a frame's stages, each alone, median of %d (the grab's work is the X server's):\n",
              repeats);
  stageRow("grab, whole screen", timeStage([&] { return raw.grabRows(0, screenHeight); }));
  stageRow("grab, the rows of a 32-pixel square",
           timeStage([&] { return raw.grabRows(screenHeight / 3, squareRows); }));
  std::vector<unsigned char> jpeg;
  const auto encodeWith = [&](JpegEncoder& encoder) {
    return [&] {
      auto encoded = encoder.encode(raw.sample(), Screen::jpegQuality);
      if (encoded) jpeg = std::move(*encoded);
      return encoded.has_value();
    };
  };
  stageRow("JPEG in one piece", timeStage(encodeWith(serial)));
  const std::string inStrips = "JPEG in strips on " + std::to_string(threads) + " threads";
  stageRow(inStrips, timeStage(encodeWith(strips)));
  // As the capture hands the frames of a square that changes: the other strips are kept.
  const std::vector<RowSpan> square{{screenHeight / 3, screenHeight / 3 + squareRows}};
  std::uint64_t sequence = 0;
  stageRow(inStrips + ", a square's rows changed", timeStage([&] {
             Sample sample = raw.sample();
             sample.source = 1;
             sample.sequence = ++sequence;
             sample.changed = &square;
             return strips.encode(sample, Screen::jpegQuality).has_value();
           }));
  std::string text;
  stageRow("Base64 of its " + std::to_string(jpeg.size() / 1024) + " KiB", timeStage([&] {
             text.clear();
             base64::append(text, jpeg.data(), jpeg.size());
             return true;
           }));
}

}  // namespace velto::bench

#pragma once

// What the capture benchmarks measure of a pipeline over the same run of a changing screen:
// CPU time and pace per frame.
namespace velto::bench {

constexpr int warmUpFrames = 8;
constexpr int measuredFrames = 80;
constexpr double screenChangesPerSecond = 10;

struct FrameCost {
  bool ok = false;
  double cpuMs = 0;
  double fps = 0;
  // Average JPEG size; 0 when the pipeline does not tell.
  double jpegKiB = 0;
};

inline FrameCost perFrame(double cpu, double wall, int count, double jpegBytes = 0) {
  return {true, cpu * 1000 / count, count / wall, jpegBytes / 1024 / count};
}

}  // namespace velto::bench

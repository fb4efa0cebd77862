#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/capture.h"

namespace velto::native {

// The strips made of a sample, and what they depend on besides its pixels.
struct KeptStrips {
  std::uint64_t sequence = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;
  PixelOrder order = PixelOrder::bgra;
  int width = 0;
  int height = 0;
  int quality = 0;
  std::vector<std::vector<unsigned char>> strips;

  // Whether these were made of the sample just before `sample`, encoded the same way.
  bool precede(const Sample& sample, int width, int height, int quality) const;
};

// The strips of the last sample of a few sources. A strip's bytes depend only on its pixels
// and its place, so a strip whose rows did not change is the next sample's strip as it is.
class StripMemory {
 public:
  // What is kept for `source`, taken out; nothing kept gives no strips.
  KeptStrips take(std::uint64_t source);
  void keep(std::uint64_t source, KeptStrips strips);

 private:
  std::mutex lock;
  // The most recently kept last.
  std::vector<std::pair<std::uint64_t, KeptStrips>> sources;
};

// Whether output rows [first, first + count) of `sample`, scaled to `height` rows, may be
// made of any of its changed rows: every source row a filter may read for them is looked at.
bool rowsChanged(const Sample& sample, int height, int first, int count);

}  // namespace velto::native

#include "platform/linux/frames/strip_memory.h"

#include <algorithm>
#include <cmath>

namespace velto::native {

namespace {

// Sources kept at once: a share or two, with room for a stream that just ended.
constexpr std::size_t keptSources = 4;

}  // namespace

bool KeptStrips::precede(const Sample& sample, int width, int height, int quality) const {
  return !strips.empty() && sample.changed && sample.sequence == sequence + 1 &&
         sample.width == sourceWidth && sample.height == sourceHeight && sample.order == order &&
         width == this->width && height == this->height && quality == this->quality;
}

KeptStrips StripMemory::take(std::uint64_t source) {
  const std::lock_guard hold(lock);
  const auto kept = std::find_if(sources.begin(), sources.end(),
                                 [&](const auto& entry) { return entry.first == source; });
  if (kept == sources.end()) return {};
  KeptStrips strips = std::move(kept->second);
  sources.erase(kept);
  return strips;
}

void StripMemory::keep(std::uint64_t source, KeptStrips strips) {
  const std::lock_guard hold(lock);
  std::erase_if(sources, [&](const auto& entry) { return entry.first == source; });
  if (sources.size() == keptSources) sources.erase(sources.begin());
  sources.emplace_back(source, std::move(strips));
}

bool rowsChanged(const Sample& sample, int height, int first, int count) {
  if (!sample.changed) return true;
  const double ratio = static_cast<double>(sample.height) / height;
  // A box filter reads the rows under an output row; a bilinear one a row beyond, of the
  // luma or of the chroma planes at half height.
  const int margin = 2 * static_cast<int>(std::ceil(ratio)) + 4;
  const int from = static_cast<int>(std::floor(first * ratio)) - margin;
  const int to = static_cast<int>(std::ceil((first + count) * ratio)) + margin;
  return std::any_of(sample.changed->begin(), sample.changed->end(),
                     [&](const RowSpan& rows) { return rows.first < to && rows.end > from; });
}

}  // namespace velto::native

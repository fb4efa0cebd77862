#include "platform/linux/frames/frame_pool.h"

#include <atomic>

namespace velto::native {

std::shared_ptr<CaptureSurface> FramePool::acquire() {
  for (const auto& surface : surfaces) {
    if (surface.use_count() != 1) continue;
    // use_count reads relaxed; the fence orders the last holder's reads of the pixels
    // before the writes of the next frame.
    std::atomic_thread_fence(std::memory_order_acquire);
    return surface;
  }
  return nullptr;
}

}  // namespace velto::native

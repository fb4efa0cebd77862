#pragma once

#include <memory>
#include <vector>

#include "platform/linux/frames/capture_surface.h"

namespace velto::native {

// A fixed set of frame surfaces handed out for posting. A surface is free again once only
// the pool holds it, so a posted task that runs, or is dropped unrun, gives it back; a
// surface still held when the pool goes is freed by its last holder.
class FramePool {
 public:
  void add(std::unique_ptr<CaptureSurface> surface) { surfaces.push_back(std::move(surface)); }
  std::size_t size() const { return surfaces.size(); }
  // A free surface, or null when every one is out.
  std::shared_ptr<CaptureSurface> acquire();

 private:
  std::vector<std::shared_ptr<CaptureSurface>> surfaces;
};

}  // namespace velto::native

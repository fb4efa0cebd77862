#pragma once

#include <cstdint>
#include <functional>
#include <vector>

typedef struct _GdkMonitor GdkMonitor;

namespace velto::native {

// Tells when the output a share shows went away (unplugged, switched off): neither the
// compositor nor the portal says so, the stream only stops giving frames. The shared output is
// the one whose size, logical or in pixels, is the stream's; gone once none of those is on the
// compositor's list any more and `frames` has not moved for `stallTicks` ticks. Main thread.
class SharedOutputWatch {
 public:
  static constexpr unsigned tickMs = 1000;
  static constexpr int stallTicks = 3;

  SharedOutputWatch(int width, int height, std::function<std::uint64_t()> frames,
                    std::function<void()> gone);
  ~SharedOutputWatch();
  SharedOutputWatch(const SharedOutputWatch&) = delete;
  SharedOutputWatch& operator=(const SharedOutputWatch&) = delete;

 private:
  static int onTick(void* self);
  bool tick();
  bool present() const;

  std::vector<GdkMonitor*> shared;
  std::function<std::uint64_t()> frames;
  std::function<void()> gone;
  std::uint64_t framesSeen = 0;
  int stalled = 0;
  unsigned timer = 0;
};

}  // namespace velto::native

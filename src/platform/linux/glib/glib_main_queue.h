#pragma once

#include <deque>
#include <mutex>

#include "platform/main_queue.h"

namespace velto::native {

// One FIFO drained on the GLib default main context. GLib does not promise an order between
// separate idle sources, so every task goes through this single queue.
class GLibMainQueue final : public MainQueue {
 public:
  GLibMainQueue() = default;
  ~GLibMainQueue() override;
  void post(std::function<void()> task) override;
  void every(double seconds, std::function<void()> tick) override;

 private:
  static int drain(void* self);
  std::mutex lock;
  std::deque<std::function<void()>> tasks;
  unsigned source = 0;
};

}  // namespace velto::native

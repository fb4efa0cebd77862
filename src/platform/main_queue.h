#pragma once

#include <functional>

namespace velto {

// The main thread's task queue and its timers.
class MainQueue {
 public:
  virtual ~MainQueue() = default;

  // Any thread. Queues `task` to run on the main thread after every task queued before it.
  // Never runs the task inside the caller, even when called on the main thread.
  virtual void post(std::function<void()> task) = 0;

  // Main thread. Calls `tick` on the main thread every `seconds` for the rest of the process.
  virtual void every(double seconds, std::function<void()> tick) = 0;
};

}  // namespace velto

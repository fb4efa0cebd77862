#pragma once

#include <functional>

namespace velto {

// A queue that runs tasks one at a time, in order, on a thread of its own.
class TaskQueue {
 public:
  virtual ~TaskQueue() = default;
  // Any thread. Runs `task` after every task posted before it.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace velto

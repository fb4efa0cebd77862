#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/task_queue.h"

namespace velto {

// A private serial queue: one worker thread runs the posted tasks in order. Tasks still
// waiting when the queue is destroyed are dropped; the one running is finished first.
class SerialQueue final : public TaskQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> task) override;
  const std::string& label() const { return name; }

 private:
  void run();

  std::string name;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::thread worker;
};

}  // namespace velto

/*
 * Posted tasks pass through a mutex-guarded deque to one worker thread, which sleeps on the
 * condition variable while there is nothing to run.
 */
#include "screen/serial_queue.h"

namespace velto {

SerialQueue::SerialQueue(std::string label) : name(std::move(label)), worker([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard guard(lock);
    stopping = true;
    tasks.clear();
  }
  wake.notify_one();
  worker.join();
}

void SerialQueue::post(std::function<void()> task) {
  {
    std::lock_guard guard(lock);
    if (stopping) return;
    tasks.push_back(std::move(task));
  }
  wake.notify_one();
}

void SerialQueue::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock);
      wake.wait(guard, [this] { return stopping || !tasks.empty(); });
      if (stopping) return;
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    // Runs with the lock released, so a task may post to this same queue without deadlocking.
    task();
  }
}

}  // namespace velto

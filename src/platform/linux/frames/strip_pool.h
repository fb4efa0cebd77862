#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velto::native {

// A few threads that run the parts of one job at a time beside the caller. Between jobs they
// sleep on a condition variable: spinning would burn a core for nothing at a few frames a second.
class StripPool {
 public:
  // `threads` counts the caller too, so one fewer thread is started.
  explicit StripPool(int threads);
  ~StripPool();
  StripPool(const StripPool&) = delete;
  StripPool& operator=(const StripPool&) = delete;

  // Runs part(0) … part(count - 1), spread over the pool and the calling thread, and returns
  // once every part ran. Calls from several threads take turns.
  void run(int count, const std::function<void(int)>& part);

 private:
  void work();
  // Runs parts of the current job until none is left to take; called with `lock` held.
  void takeParts(std::unique_lock<std::mutex>& hold);

  std::mutex turn;
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable finished;
  const std::function<void(int)>* job = nullptr;
  int next = 0;
  int count = 0;
  int unfinished = 0;
  bool stopping = false;
  std::vector<std::thread> workers;
};

}  // namespace velto::native

/*
 * Runs one job at a time: `run` publishes it under `lock`, then takes parts just as the woken
 * workers do, each part called with the lock released.
 */
#include "platform/linux/frames/strip_pool.h"

namespace velto::native {

StripPool::StripPool(int threads) {
  for (int i = 1; i < threads; ++i) workers.emplace_back([this] { work(); });
}

StripPool::~StripPool() {
  {
    const std::lock_guard hold(lock);
    stopping = true;
  }
  wake.notify_all();
  for (auto& worker : workers) worker.join();
}

void StripPool::run(int parts, const std::function<void(int)>& part) {
  const std::lock_guard myTurn(turn);
  std::unique_lock hold(lock);
  job = &part;
  next = 0;
  count = unfinished = parts;
  wake.notify_all();
  takeParts(hold);
  // No part left to take does not mean every part ran: a worker may still be calling `part`, which
  // the caller owns.
  finished.wait(hold, [this] { return unfinished == 0; });
  job = nullptr;
}

void StripPool::work() {
  std::unique_lock hold(lock);
  for (;;) {
    wake.wait(hold, [this] { return stopping || next < count; });
    if (stopping) return;
    takeParts(hold);
  }
}

void StripPool::takeParts(std::unique_lock<std::mutex>& hold) {
  while (next < count) {
    const int index = next++;
    const auto* part = job;
    hold.unlock();
    (*part)(index);
    hold.lock();
    if (--unfinished == 0) finished.notify_all();
  }
}

}  // namespace velto::native

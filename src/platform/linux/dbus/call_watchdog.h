#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef struct _GCancellable GCancellable;

namespace velto::native {

// Cancels a call that runs past its time, from a thread of its own that lives as long as this
// does: starting a thread for every call would cost more than a call to a keyring.
class CallWatchdog {
 public:
  CallWatchdog();
  ~CallWatchdog();
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // A cancellable for one call, cancelled when `limit` passes before the guard goes.
  class Guard {
   public:
    Guard(CallWatchdog& watchdog, std::chrono::milliseconds limit);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    GCancellable* get() const { return cancellable; }

   private:
    CallWatchdog& watchdog;
    GCancellable* cancellable;
  };

 private:
  void watch();

  std::mutex lock;
  std::condition_variable changed;
  // The running call's cancellable (a reference of its own) and its deadline; null when none.
  GCancellable* running = nullptr;
  std::chrono::steady_clock::time_point deadline;
  // Until when the thread sleeps: it needs waking only for an earlier deadline.
  std::chrono::steady_clock::time_point sleepingUntil;
  bool stopping = false;
  std::thread thread;
};

}  // namespace velto::native

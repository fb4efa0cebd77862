/*
 * Cancels a call that outlasts its limit: a Guard registers its cancellable and deadline under the
 * lock, and one long-lived thread sleeps until then. Only one call is watched at a time; a newer
 * Guard displaces the older one.
 */
#include "platform/linux/dbus/call_watchdog.h"

#include <gio/gio.h>

namespace velto::native {

CallWatchdog::CallWatchdog() : thread([this] { watch(); }) {}

CallWatchdog::~CallWatchdog() {
  {
    std::lock_guard guard(lock);
    stopping = true;
  }
  changed.notify_one();
  thread.join();
  g_clear_object(&running);
}

// A call that ends leaves the thread sleeping until its deadline; the next call within that
// time then costs no wake-up.
void CallWatchdog::watch() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock guard(lock);
  while (!stopping) {
    if (running && Clock::now() >= deadline) {
      g_cancellable_cancel(running);
      g_clear_object(&running);
    }
    sleepingUntil = running ? deadline : Clock::time_point::max();
    if (running)
      changed.wait_until(guard, sleepingUntil);
    else
      changed.wait(guard);
  }
}

CallWatchdog::Guard::Guard(CallWatchdog& watchdog, std::chrono::milliseconds limit)
    : watchdog(watchdog), cancellable(g_cancellable_new()) {
  bool wake = false;
  {
    std::lock_guard guard(watchdog.lock);
    g_clear_object(&watchdog.running);
    watchdog.running = G_CANCELLABLE(g_object_ref(cancellable));
    watchdog.deadline = std::chrono::steady_clock::now() + limit;
    // With a limit of 5 s, a call at 0 s puts the thread to sleep until 5 s. One at 1 s is due at
    // 6 s, so no wake-up is sent: the thread wakes at 5 s and sleeps again until 6 s.
    wake = watchdog.deadline < watchdog.sleepingUntil;
  }
  if (wake) watchdog.changed.notify_one();
}

CallWatchdog::Guard::~Guard() {
  {
    std::lock_guard guard(watchdog.lock);
    // A newer guard may have taken the slot, and its call must stay watched.
    if (watchdog.running == cancellable) g_clear_object(&watchdog.running);
  }
  g_object_unref(cancellable);
}

}  // namespace velto::native

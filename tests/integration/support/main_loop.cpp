#include "main_loop.h"

#include <glib.h>

#include <chrono>

namespace velto::testing {

bool spinUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Blocking iterations answer events at once; the tick only bounds how late the deadline
  // is noticed.
  const unsigned tick = g_timeout_add(
      20, +[](void*) -> int { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      held = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return held;
}

void spinFor(double seconds) {
  spinUntil([] { return false; }, seconds);
}

}  // namespace velto::testing

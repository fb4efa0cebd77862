/*
 * Reads the monotonic clock as fractional seconds since its epoch, without rounding to whole
 * ticks.
 */
#include "platform/linux/frames/steady_clock.h"

#include <chrono>

namespace velto::native {

double SteadyClock::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace velto::native

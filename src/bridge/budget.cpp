/*
 * A sliding window of use times, oldest first, pruned before each count.
 */
#include "bridge/budget.h"

namespace velto {

bool Budget::take(double now) {
  while (!uses.empty() && now - uses.front() >= seconds) uses.pop_front();
  if (uses.size() >= count) return false;
  uses.push_back(now);
  return true;
}

}  // namespace velto

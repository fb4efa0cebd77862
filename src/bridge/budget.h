#pragma once

#include <cstddef>
#include <deque>

namespace velto {

// At most `count` uses within any `seconds`: a page asking without pause gets that many, then
// nothing until the oldest use is `seconds` old.
class Budget {
 public:
  Budget(std::size_t count, double seconds) : count(count), seconds(seconds) {}
  // Counts a use at `now` and says yes, or says no when none is left.
  bool take(double now);

 private:
  std::size_t count;
  double seconds;
  std::deque<double> uses;
};

}  // namespace velto

#pragma once

#include "platform/capture.h"

namespace velto::native {

// Seconds of the monotonic clock, which no change of the wall clock moves.
class SteadyClock final : public Clock {
 public:
  double now() override;
};

}  // namespace velto::native

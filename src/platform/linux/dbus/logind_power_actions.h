#pragma once

#include "platform/input_events.h"

namespace velto::native {

// Power actions through logind on the system bus.
class LogindPowerActions final : public PowerActions {
 public:
  void lockScreen() override;
  void restart() override;
  void shutDown() override;
  void logOut() override;
};

}  // namespace velto::native

#pragma once

#include <string>

namespace velto::native {

// Asks logind to keep the computer from suspending, by itself or for idleness, until the
// returned descriptor is closed (the process ending closes it too). -1 when logind cannot be
// asked or refuses. Bounded by `timeoutMs`; the main loop does not run meanwhile.
int inhibitIdleSleep(const std::string& who, const std::string& why, int timeoutMs);

}  // namespace velto::native

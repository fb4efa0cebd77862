#include "platform/linux/input_events.h"

namespace velto::native {

Rect XTestInputEvents::mainDisplayBounds() { return {}; }
std::optional<Point> XTestInputEvents::pointerLocation() { return std::nullopt; }
double XTestInputEvents::doubleClickInterval() { return 0.4; }
void XTestInputEvents::postMouse(const MouseEvent&) {}
void XTestInputEvents::postScroll(std::int32_t, std::int32_t) {}
void XTestInputEvents::postKey(const KeyEvent&) {}

void LogindPowerActions::lockScreen() {}
void LogindPowerActions::restart() {}
void LogindPowerActions::shutDown() {}
void LogindPowerActions::logOut() {}

}  // namespace velto::native

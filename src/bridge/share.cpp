#include "bridge/bridge.h"

namespace velto {

json::Value Bridge::startShare(const Args&) {
  screen.start();
  return std::monostate();
}

json::Value Bridge::stopShare(const Args&) {
  screen.stop();
  return std::monostate();
}

json::Value Bridge::shareSize(const Args&) { return screen.size(); }

json::Value Bridge::shareFrameDone(const Args&) {
  screen.frameDone();
  return std::monostate();
}

}  // namespace velto

#include "bridge/bridge.h"

namespace velto {

json::Value Bridge::startShare(const Args&) {
  screen.start();
  return std::monostate();
}

// Stopping also lets go of whatever the viewer still holds, share or not.
json::Value Bridge::stopShare(const Args&) {
  screen.stop();
  input.release();
  return std::monostate();
}

json::Value Bridge::shareSize(const Args&) { return screen.size(); }

json::Value Bridge::shareFrameDone(const Args&) {
  screen.frameDone();
  return std::monostate();
}

json::Value Bridge::remoteInput(const Args& a) {
  if (screen.running()) input.apply(a.s(0), screen.pixels());
  return std::monostate();
}

}  // namespace velto

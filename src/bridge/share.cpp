#include "bridge/share.h"

namespace velto {

Share::Share(Screen& screen, RemoteInput& input) : screen(screen), input(input) {}

json::Value Share::startShare(const Args&) {
  screen.start();
  return std::monostate();
}

// Stopping also lets go of whatever the viewer still holds, share or not.
json::Value Share::stopShare(const Args&) {
  screen.stop();
  input.release();
  return std::monostate();
}

json::Value Share::shareSize(const Args&) {
  return screen.size();
}

json::Value Share::shareFrameDone(const Args&) {
  screen.frameDone();
  return std::monostate();
}

json::Value Share::remoteInput(const Args& a) {
  if (screen.running()) input.apply(a.s(0), screen.pixels());
  return std::monostate();
}

}  // namespace velto

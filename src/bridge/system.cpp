#include "bridge/bridge.h"

namespace velto {

// The web application was written for this host's first platform and keys on this answer.
json::Value Bridge::platformName(const Args&) { return std::string("mac"); }

json::Value Bridge::version(const Args&) { return system.bundle.shortVersion(); }

json::Value Bridge::exit(const Args&) {
  system.application.terminate();
  return std::monostate();
}

}  // namespace velto

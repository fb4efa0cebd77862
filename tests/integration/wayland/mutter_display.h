#pragma once

#include <cstdlib>
#include <string>

namespace velto::testing {

// Leaves mutter's second monitor as its only one, through the harness's display settings
// tool (copied where the unprivileged user can run it); the tool's exit status.
inline int switchToOnlyMeta1() {
  const char* tool = std::getenv("VELTO_MUTTER_DISPLAY");
  if (!tool) return -1;
  return std::system(("/usr/bin/python3 " + std::string(tool) + " only Meta-1").c_str());
}

}  // namespace velto::testing

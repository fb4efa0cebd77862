#include "platform/linux/glib/executable_bundle.h"

#include <glib.h>

#include <filesystem>

namespace velto::native {

// The bundle is wherever the real executable is, so a copied or symlinked bundle still finds
// its own web folder.
ExecutableBundle::ExecutableBundle() {
  std::error_code error;
  const auto executable = std::filesystem::canonical("/proc/self/exe", error);
  path = error ? std::filesystem::current_path().string() : executable.parent_path().string();
  g_debug("starting velto %s from %s", VELTO_VERSION, path.c_str());
}

}  // namespace velto::native

/*
 * Chooses GPU painting from two environment variables and a folder listing; a software request
 * settles it before the folder is read.
 */
#include "platform/linux/desktop/rendering.h"

#include <glib.h>
#include <unistd.h>

#include <initializer_list>
#include <string_view>

namespace velto::native {

namespace {

// Each name must end in a null, as literals do, since data() is passed as a C string.
bool isOneOf(const char* value, std::initializer_list<std::string_view> names) {
  if (!value) return false;
  for (const auto name : names)
    if (g_ascii_strcasecmp(value, name.data()) == 0) return true;
  return false;
}

// Mesa's own reading of these variables.
bool softwareRequested() {
  return isOneOf(g_getenv("LIBGL_ALWAYS_SOFTWARE"), {"1", "true", "y", "yes"}) ||
         isOneOf(g_getenv("GALLIUM_DRIVER"), {"llvmpipe", "softpipe", "swr"});
}

bool hasRenderNode(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that cannot be opened sets error and gives an empty range, so the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.path().filename().string().starts_with("renderD")) continue;
    if (access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace

bool paintsWithGpu(const std::filesystem::path& renderNodes) {
  return !softwareRequested() && hasRenderNode(renderNodes);
}

}  // namespace velto::native

#include "platform/linux/folders/trash_mounts.h"

#include <gio/gunixmounts.h>

#include <cstring>

namespace velto::native {

namespace {

bool marked(const char* options, const char* mark) {
  return options && std::strstr(options, mark);
}

// The options of the mount, or failing that (mount(8) keeps the userspace ones apart) of its
// line in fstab.
bool markedNoTrash(GUnixMountEntry* mount) {
  if (const char* options = g_unix_mount_get_options(mount))
    return marked(options, "x-gvfs-notrash");
  GUnixMountPoint* point = g_unix_mount_point_at(g_unix_mount_get_mount_path(mount), nullptr);
  const bool notrash = point && marked(g_unix_mount_point_get_options(point), "x-gvfs-notrash");
  if (point) g_unix_mount_point_free(point);
  return notrash;
}

}  // namespace

bool takesTrash(const std::string& top) {
  GUnixMountEntry* mount = g_unix_mount_at(top.c_str(), nullptr);
  if (!mount) return false;
  const bool takes = !g_unix_mount_is_system_internal(mount) && !markedNoTrash(mount);
  g_unix_mount_free(mount);
  return takes;
}

}  // namespace velto::native

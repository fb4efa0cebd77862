#include "platform/linux/folders/trash_mounts.h"

#include <gio/gunixmounts.h>

#include <cstring>

namespace velto::native {

namespace {

// GLib 2.84 (Debian 13) renamed the mount entry functions and deprecated the old names, which
// are the only ones GLib 2.74 (Debian 12) has.
#if GLIB_CHECK_VERSION(2, 84, 0)
const char* mountOptions(GUnixMountEntry* mount) {
  return g_unix_mount_entry_get_options(mount);
}
const char* mountPath(GUnixMountEntry* mount) {
  return g_unix_mount_entry_get_mount_path(mount);
}
GUnixMountEntry* mountAt(const char* path) {
  return g_unix_mount_entry_at(path, nullptr);
}
bool systemInternal(GUnixMountEntry* mount) {
  return g_unix_mount_entry_is_system_internal(mount);
}
void freeMount(GUnixMountEntry* mount) {
  g_unix_mount_entry_free(mount);
}
#else
const char* mountOptions(GUnixMountEntry* mount) {
  return g_unix_mount_get_options(mount);
}
const char* mountPath(GUnixMountEntry* mount) {
  return g_unix_mount_get_mount_path(mount);
}
GUnixMountEntry* mountAt(const char* path) {
  return g_unix_mount_at(path, nullptr);
}
bool systemInternal(GUnixMountEntry* mount) {
  return g_unix_mount_is_system_internal(mount);
}
void freeMount(GUnixMountEntry* mount) {
  g_unix_mount_free(mount);
}
#endif

bool marked(const char* options, const char* mark) {
  return options && std::strstr(options, mark);
}

// The options of the mount, or failing that (mount(8) keeps the userspace ones apart) of its
// line in fstab.
bool markedNoTrash(GUnixMountEntry* mount) {
  if (const char* options = mountOptions(mount)) return marked(options, "x-gvfs-notrash");
  GUnixMountPoint* point = g_unix_mount_point_at(mountPath(mount), nullptr);
  const bool notrash = point && marked(g_unix_mount_point_get_options(point), "x-gvfs-notrash");
  if (point) g_unix_mount_point_free(point);
  return notrash;
}

}  // namespace

bool takesTrash(const std::string& top) {
  GUnixMountEntry* mount = mountAt(top.c_str());
  if (!mount) return false;
  const bool takes = !systemInternal(mount) && !markedNoTrash(mount);
  freeMount(mount);
  return takes;
}

}  // namespace velto::native

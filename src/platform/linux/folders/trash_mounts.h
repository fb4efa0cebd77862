#pragma once

#include <string>

namespace velto::native {

// Whether GLib (as of 2.74) trashes on the mount whose top folder is `top`: not on the
// system's internal mounts (by path, "/" among them, file system type, tmpfs among them, or
// device), nor on mounts marked x-gvfs-notrash, nor where the mount table has no entry.
// Decided by GLib's own mount table and lists.
bool takesTrash(const std::string& top);

}  // namespace velto::native

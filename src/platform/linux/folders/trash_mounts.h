#pragma once

#include <string>

namespace velto::native {

// Whether GLib trashes on the mount whose top folder is `top`: not on the system's internal
// mounts (by path, file system type or device, tmpfs among them) nor on mounts marked
// x-gvfs-notrash; "/" always. Decided by GLib's own mount table and lists.
bool takesTrash(const std::string& top);

}  // namespace velto::native

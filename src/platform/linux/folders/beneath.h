#pragma once

#include <string>

#include "platform/linux/folders/unique_fd.h"

namespace velto::native {

// Opens `relative` below the folder `folder` with the kernel refusing every way out of it
// (openat2 with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS): "..", absolute paths and links
// that lead outside, or that are absolute, fail with EXDEV. "" opens the folder itself.
// Where the kernel lacks openat2 nothing can be opened, and that is said once on stderr.
UniqueFd openBeneath(int folder, const std::string& relative, int flags);

// Where an open descriptor really is, every link resolved.
std::string locationOf(int fd);

// Whether the folder `folder` lies at or below the folder `root` now, found by climbing its
// real parents (a mount's top leads to the folder it is mounted on), not by its path.
bool liesBeneath(int folder, int root);

}  // namespace velto::native

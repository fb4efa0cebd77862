#include "platform/linux/folders/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace velto::native {

namespace {

void reportMissingOpenat2() {
  static const bool reported = [] {
    std::fputs(
        "velto: this kernel has no openat2 (Linux 5.6 or later is needed); "
        "files in picked folders and the application folder cannot be used\n",
        stderr);
    return true;
  }();
  (void)reported;
}

}  // namespace

UniqueFd openBeneath(int folder, const std::string& relative, int flags) {
  open_how how{};
  // openat2 refuses flags that mean nothing with O_PATH, O_NOCTTY among them.
  if (!(flags & O_PATH)) flags |= O_NOCTTY;
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  long fd = -1;
  // EAGAIN: a rename meanwhile kept the kernel from proving that ".." stays inside. A bounded
  // number of tries, so a process renaming without pause cannot hold the host here.
  for (int attempt = 0; attempt < 16; ++attempt) {
    fd = syscall(SYS_openat2, folder, path, &how, sizeof how);
    if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  // Without openat2 there is no safe way to stay inside the folder: refuse, not guess.
  if (fd < 0 && errno == ENOSYS) reportMissingOpenat2();
  return UniqueFd(static_cast<int>(fd));
}

std::string locationOf(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || length == static_cast<ssize_t>(sizeof target) || target[0] != '/') return {};
  return std::string(target, static_cast<std::size_t>(length));
}

bool liesBeneath(int folder, int root) {
  struct stat top;
  struct stat here;
  if (fstat(root, &top) != 0 || fstat(folder, &here) != 0) return false;
  UniqueFd current;
  for (;;) {
    if (here.st_dev == top.st_dev && here.st_ino == top.st_ino) return true;
    UniqueFd parent(
        openat(current ? current.get() : folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above;
    if (!parent || fstat(parent.get(), &above) != 0) return false;
    // The top of the whole tree is its own parent.
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return false;
    current = std::move(parent);
    here = above;
  }
}

}  // namespace velto::native

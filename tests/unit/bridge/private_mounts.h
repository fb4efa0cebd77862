#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace velto::testing {

// Runs `steps` in a child with a mount namespace of its own, so nothing it mounts or unmounts
// touches the machine; the child's exit code: the number of the first step that failed, 0 when
// all held, 100 when the namespace could not be made.
inline int inPrivateMounts(const std::function<int()>& steps) {
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(100);
    _exit(steps());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace velto::testing

#include "child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "share_support.h"

extern char** environ;

namespace velto::bench {

namespace {

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

void readAll(int fd, std::string& into) {
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    into.append(buffer, static_cast<std::size_t>(got));
}

}  // namespace

ChildRun runChild(const std::vector<std::string>& arguments) {
  ChildRun run;
  char name[] = "/tmp/velto-bench-XXXXXX";
  const int out = mkostemp(name, O_CLOEXEC);
  if (out < 0) return run;
  unlink(name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  run.wall = -now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (spawned == 0 && wait4(pid, &status, 0, &usage) == pid) {
    run.wall += now();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  readAll(out, run.output);
  close(out);
  return run;
}

}  // namespace velto::bench

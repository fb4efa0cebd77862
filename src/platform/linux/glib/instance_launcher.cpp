#include "platform/linux/glib/instance_launcher.h"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace velto::native {

namespace {

// The new instance starts as if launched afresh: a session of its own, so it outlives this
// one's process group and terminal, and signals handled as by default.
void startAfresh(gpointer) {
  setsid();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace

// It gets no standard input, but this one's output and error.
bool InstanceLauncher::launch() {
  std::error_code error;
  const auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return false;
  const std::string path = executable.string();
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  gchar** environment = g_environ_setenv(g_get_environ(), "VELTO_REPLACE_INSTANCE", "1", TRUE);
  const bool started = g_spawn_async(nullptr, argv, environment, G_SPAWN_STDIN_FROM_DEV_NULL,
                                     &startAfresh, nullptr, nullptr, nullptr);
  g_strfreev(environment);
  return started;
}

}  // namespace velto::native

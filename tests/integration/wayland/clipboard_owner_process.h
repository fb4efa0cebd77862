/*
 * Starts a helper program that holds text on the clipboard and ties its life to the object. The
 * constructor does not wait for the text to be set, so callers poll set() until the helper's
 * confirmation line has come through the pipe. The destructor ends the helper and collects it.
 */
#pragma once

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "desktop_support.h"

namespace velto::testing {

// Another Wayland client that puts `text` on the clipboard, for as long as it lives.
class ClipboardOwner {
 public:
  explicit ClipboardOwner(const std::string& text)
      : ClipboardOwner(std::vector<std::string>{text}) {}
  // The arguments of velto_clipboard_owner.
  explicit ClipboardOwner(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), besideThisProgram(VELTO_CLIPBOARD_OWNER));
    std::vector<gchar*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out = -1;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the destructor's waitpid() to collect. When
    // the spawn fails, `pid` stays 0 and `output` null, which the destructor and set() check for.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, nullptr, &out, nullptr, nullptr))
      return;
    output = g_io_channel_unix_new(out);
    g_io_channel_set_close_on_unref(output, TRUE);
    // Non-blocking reads let set() return at once while the helper has printed nothing yet.
    g_io_channel_set_flags(output, G_IO_FLAG_NONBLOCK, nullptr);
  }
  ~ClipboardOwner() {
    if (output) g_io_channel_unref(output);
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // Whether it has said the text is set.
  bool set() {
    gchar* line = nullptr;
    if (output &&
        g_io_channel_read_line(output, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL)
      said += line;
    g_free(line);
    return said == "set\n";
  }

 private:
  GPid pid = 0;
  GIOChannel* output = nullptr;
  std::string said;
};

}  // namespace velto::testing

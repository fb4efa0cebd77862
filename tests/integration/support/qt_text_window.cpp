/*
 * Runs a Python text editor as a child process and learns its state through the file system alone.
 * The constructor makes a temporary folder and hands the child a path inside it; ready() and
 * text() look at that file, while cpuSeconds() reads /proc for the child's pid. The destructor
 * stops the child first and then clears the folder.
 */
#include "qt_text_window.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace velto::testing {

QtTextWindow::QtTextWindow(Options options) {
  gchar* made = g_dir_make_tmp("velto-qt-XXXXXX", nullptr);
  folder = made ? made : "";
  g_free(made);
  path = folder + "/text";
  // An input method would hold characters back; xcb whatever else the session offers.
  std::vector<std::string> arguments = {"env",
                                        "-u",
                                        "QT_IM_MODULE",
                                        "QT_QPA_PLATFORM=xcb",
                                        "/usr/bin/python3",
                                        VELTO_QT_TEXT_WINDOW,
                                        path,
                                        "--lag-ms",
                                        std::to_string(options.lagMilliseconds)};
  if (!options.focused)
    arguments.insert(arguments.end(), {"--unfocused", "--geometry", "500,0,300,200"});
  // These pointers lead into the strings of `arguments`, so that vector must not change between
  // here and the spawn.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
}

QtTextWindow::~QtTextWindow() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    // Waiting for the child to end before the files are removed keeps it from writing one again;
    // g_rmdir removes only an empty folder.
    waitpid(pid, nullptr, 0);
  }
  g_remove(path.c_str());
  g_remove((path + ".part").c_str());
  g_rmdir(folder.c_str());
}

bool QtTextWindow::ready() const {
  return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

std::string QtTextWindow::text() const {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// utime and stime, fields 14 and 15 of /proc/PID/stat, after the parenthesised name.
double QtTextWindow::cpuSeconds() const {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  // Skipping ") " makes field 3 the first one read, so `i` matches the field numbers. At 100 ticks
  // a second, user 150 and system 50 give 2.0.
  std::istringstream fields(stat.substr(nameEnd + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace velto::testing

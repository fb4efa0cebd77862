/*
 * Gives the benchmarks their surroundings: a painter process that keeps the screen changing,
 * readings of CPU time, memory and descriptors, and control of the share in the page. A
 * ChangingScreen exists only once its painter has reported ready, and its destructor ends the
 * process. Process figures come from /proc, where descendants() walks the tree below this process.
 * The page is driven by evaluating scripts, in the order benchPageReady, startShare, readPage,
 * stopShare.
 */
#include "share_support.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host.h"
#include "platform/capture.h"
#include "screen/screen.h"
#include "text/base64.h"

extern char** environ;

namespace velto::bench {

namespace {

bool readyLine(int fd) {
  std::string line;
  const double deadline = now() + 30;
  while (now() < deadline) {
    // The short poll lets the 30-second deadline be checked again even when nothing is written.
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char c = 0;
    // End of file means the painter has exited, so the wait ends at once. It can only show because
    // the constructor closed its own write end first.
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return line == "ready";
    line += c;
  }
  return false;
}

double clockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long statusKiB(const std::string& path) {
  std::ifstream status(path);
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  // Also the answer when the process has gone and the file cannot be opened.
  return 0;
}

struct StatLine {
  pid_t parent = 0;
  double cpu = 0;
};

// The name may hold spaces and parentheses: the fields start after the last ')'.
bool readStat(const std::filesystem::path& file, StatLine& out) {
  std::ifstream in(file);
  std::string text;
  if (!std::getline(in, text)) return false;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  // Skips the parenthesis and the space after it: "42 (a) b) S 7" leaves "S 7", state then parent.
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  long skipped = 0;
  unsigned long user = 0, system = 0;
  fields >> state >> out.parent;
  // Nine fields lie between the parent and the user time.
  for (int i = 0; i < 9; ++i) fields >> skipped;
  fields >> user >> system;
  // Both times are in clock ticks: 250 ticks at 100 per second are 2.5 seconds.
  out.cpu = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<bool>(fields);
}

void end(pid_t& child) {
  // Guards against kill with -1, which would signal every process it may. Resetting child to -1
  // below makes a second call harmless.
  if (child <= 0) return;
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  child = -1;
}

}  // namespace

ChangingScreen::ChangingScreen(double changesPerSecond, const char* painter) {
  if (!painter) painter = VELTO_SCREEN_PAINTER;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the painter; the copy made on descriptor 1 does not
  // carry the flag, so its output stays connected.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  const std::string rate = std::to_string(changesPerSecond);
  const char* argv[] = {painter, rate.c_str(), nullptr};
  const int spawned =
      posix_spawn(&child, painter, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  const bool ready = spawned == 0 && readyLine(fds[0]);
  close(fds[0]);
  // After a failed spawn the pid is unspecified, so it must not reach end().
  if (spawned != 0) child = -1;
  if (!ready) {
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    end(child);
    throw std::runtime_error("the screen painter did not start");
  }
}

ChangingScreen::~ChangingScreen() {
  end(child);
}

std::optional<std::size_t> encodeAsShared(JpegEncoder& jpeg, const Sample& sample) {
  const auto encoded = jpeg.encode(sample, Screen::jpegQuality);
  if (!encoded) return std::nullopt;
  // The text is built for its cost and then dropped; the result is the JPEG's size, not the
  // text's.
  std::string frame;
  frame.reserve(4 * ((encoded->size() + 2) / 3));
  base64::append(frame, encoded->data(), encoded->size());
  return encoded->size();
}

double processCpu() {
  return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double now() {
  // Only differences between two readings mean anything, and they are not comparable with
  // wallMs().
  return clockSeconds(CLOCK_MONOTONIC);
}

std::vector<ProcessFacts> descendants(pid_t except) {
  std::map<pid_t, StatLine> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    StatLine line;
    // A process that exits between the listing and this read is simply left out.
    if (readStat(entry.path() / "stat", line)) all[std::stoi(name)] = line;
  }
  std::vector<ProcessFacts> found;
  std::vector<pid_t> parents{getpid()};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    for (const auto& [pid, line] : all) {
      // An excepted process is not queued as a parent either, so its own children are left out
      // with it.
      if (line.parent != parent || pid == except) continue;
      parents.push_back(pid);
      found.push_back({pid, line.cpu, statusKiB("/proc/" + std::to_string(pid) + "/status")});
    }
  }
  return found;
}

long residentOf(const std::vector<ProcessFacts>& processes) {
  long sum = 0;
  for (const auto& p : processes) sum += p.residentKiB;
  return sum;
}

long residentKiB() {
  return statusKiB("/proc/self/status");
}

int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  // The iterator's own descriptor was open while it listed.
  return count - 1;
}

void runFor(double seconds) {
  // Runs the default main context instead of sleeping, so the sources attached to it are
  // dispatched meanwhile.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      static_cast<unsigned>(seconds * 1000),
      +[](void* l) -> int {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        // The timer fires once, so it never touches the loop after it is released.
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

bool benchPageReady(Tab& tab) {
  return testing::spinUntil(
      [&] { return testing::evaluate(tab, "window.benchReady === true") == "true"; }, 30);
}

bool startShare(Tab& tab) {
  // A true result is not enough: the share counts as started once its total is above zero, within
  // 20 seconds.
  if (testing::evaluate(tab, "shareStart()") != "true") return false;
  return testing::spinUntil([&] { return testing::evaluate(tab, "share.total > 0") == "true"; },
                            20);
}

void stopShare(Tab& tab) {
  // The comma expression makes the script's value true whatever the call returns.
  testing::evaluate(tab, "(AndroidApp.stopShare(), true)");
}

PageReading readPage(Tab& tab) {
  PageReading reading;
  const std::string answer = testing::evaluate(tab, "shareReading()");
  // Both numbers must parse, otherwise a zeroed reading is returned, not a half-filled one.
  if (std::sscanf(answer.c_str(), "[%ld,%lf]", &reading.frames, &reading.longestGapMs) != 2)
    return {};
  return reading;
}

}  // namespace velto::bench

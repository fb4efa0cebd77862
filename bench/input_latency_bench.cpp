// Prints how long a viewer's pointer move takes from the bridge to another X client's window,
// beside xdotool making the same moves in the same run: started once per move, and reading
// them all as one script from its standard input.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "text/json.h"
#include "x_recorder.h"

// After every other header: Xlib's macros would clash with them.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr int moves = 1000;

struct Target {
  int x, y;
};

// Neighbouring targets differ, so that every move is a motion.
Target target(int i) {
  return {100 + (i * 37) % 1500, 100 + (i * 53) % 800};
}

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

bool arrived(testing::XRecorder& recorder, Target at) {
  while (recorder.waitFor(MotionNotify, 5)) {
    const auto motion = recorder.of(MotionNotify).back();
    if (motion.x == at.x && motion.y == at.y) {
      recorder.events.clear();
      return true;
    }
  }
  return false;
}

// Lets the main loop handle what piled up (capture frames, page work) between two moves.
void breathe() {
  for (int i = 0; i < 20 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

void report(const char* name, std::vector<double> micros) {
  if (micros.empty()) {
    std::printf("%-44s  no figures\n", name);
    return;
  }
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double share) {
    return micros[std::min(micros.size() - 1, std::size_t(share * micros.size()))];
  };
  std::printf("%-44s  median %8.1f us   p99 %8.1f us   (%zu moves)\n", name, at(0.5), at(0.99),
              micros.size());
}

// `after` runs once the motion has arrived, outside the time told.
std::vector<double> timeEach(
    testing::XRecorder& recorder, const std::function<void(Target)>& move,
    const std::function<void()>& after = [] {}) {
  std::vector<double> micros;
  for (int i = 0; i < moves; ++i) {
    const Target at = target(i);
    const auto start = Clock::now();
    move(at);
    const bool seen = arrived(recorder, at);
    if (seen) micros.push_back(microsSince(start));
    after();
    if (!seen) break;
    breathe();
  }
  return micros;
}

pid_t spawn(std::vector<std::string> arguments, int input = -1) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void reap(pid_t pid) {
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
}

// One xdotool reading every move from its standard input: it runs the script once it has all
// of it, so only the whole run is told, from writing the first line to the last motion.
void timeScript(testing::XRecorder& recorder) {
  int pipeEnds[2];
  // Close-on-exec: xdotool must not hold the writing end open, or it never sees the end.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  const auto start = Clock::now();
  const pid_t pid = spawn({"xdotool", "-"}, pipeEnds[0]);
  close(pipeEnds[0]);
  std::string script;
  for (int i = 0; i < moves; ++i) {
    const Target at = target(i);
    script += "mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n";
  }
  const bool written =
      write(pipeEnds[1], script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(pipeEnds[1]);
  const Target last = target(moves - 1);
  bool done = false;
  while (written && !done && recorder.waitFor(MotionNotify, 10)) {
    for (const auto& motion : recorder.of(MotionNotify))
      done = done || (motion.x == last.x && motion.y == last.y);
    recorder.events.clear();
  }
  const double total = microsSince(start);
  reap(pid);
  if (!done) {
    std::printf("%-44s  no figures\n", "xdotool - (one script on stdin)");
    return;
  }
  std::printf("%-44s  whole run %8.1f ms   %8.1f us per move\n", "xdotool - (one script on stdin)",
              total / 1000, total / moves);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto& system = testing::linuxPlatform();
  auto tab = std::make_shared<Tab>(system.platform(), false);
  tab->window->makeKeyAndOrderFront();
  if (!testing::spinUntil(
          [&] { return testing::evaluate(*tab, "window.benchReady === true") == "true"; }, 30)) {
    std::fprintf(stderr, "bench page did not load\n");
    return 1;
  }
  Bridge& bridge = tab->bridge();
  bridge.handle(R"(["startShare",[]])");
  const bool sharing = testing::spinUntil([&] { return bridge.screen.running(); }, 10);
  const Rect bounds = system.platform().input.mainDisplayBounds();
  const Size frame = sharing ? bridge.screen.pixels() : Size{bounds.width, bounds.height};
  if (!sharing)
    std::printf(
        "no share runs, and without one the bridge drops remote input: no bridge figures\n");

  // Covers the whole screen, so the frame's pixels are the window's.
  testing::XRecorder recorder(0, 0, static_cast<int>(bounds.width),
                              static_cast<int>(bounds.height));
  const auto command = [&](Target at) {
    const long x = std::lround((at.x - bounds.x) * frame.width / bounds.width);
    const long y = std::lround((at.y - bounds.y) * frame.height / bounds.height);
    return "{\"t\":\"move\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
  };
  const auto envelope = [&](Target at) {
    std::string text;
    json::appendString(text, command(at));
    return "[\"remoteInput\",[" + text + "]]";
  };

  if (sharing) {
    report("bridge remoteInput envelope (share running)",
           timeEach(recorder, [&](Target at) { bridge.handle(envelope(at)); }));
  }
  report("RemoteInput::apply",
         timeEach(recorder, [&](Target at) { bridge.input.apply(command(at), frame); }));
  report("InputEvents::postMouse (the seam alone)", timeEach(recorder, [&](Target at) {
           system.platform().input.postMouse(
               {MouseEventType::mouseMoved, {double(at.x), double(at.y)}});
         }));
  pid_t xdotool = -1;
  report(
      "xdotool mousemove (one process per move)",
      timeEach(
          recorder,
          [&](Target at) {
            xdotool = spawn({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y)});
          },
          [&] { reap(xdotool); }));
  timeScript(recorder);
  std::printf("(%d moves each, to another X client's window, from the call to its MotionNotify)\n",
              moves);
  bridge.handle(R"(["stopShare",[]])");
  return 0;
}

// Prints how fast a viewer's text reaches another X client's window, for ASCII, Latin-1 and
// CJK text, beside xdotool typing the same text; and how long after a stop the last injected
// event arrives when a long text is still waiting.
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host.h"
#include "input/remote_input.h"
#include "text/json.h"
#include "x_recorder.h"

// After every other header: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

extern char** environ;

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

struct TypedSample {
  const char* name;
  std::string text;
  std::size_t characters;
};

std::string repeatedFrom(const std::vector<gunichar>& alphabet, std::size_t count) {
  std::string text;
  char utf8[8];
  for (std::size_t i = 0; i < count; ++i)
    text.append(utf8, g_unichar_to_utf8(alphabet[i % alphabet.size()], utf8));
  return text;
}

std::vector<TypedSample> samples() {
  std::vector<gunichar> ascii, latin1, cjk;
  for (gunichar c = 'a'; c <= 'z'; ++c) ascii.push_back(c);
  for (gunichar c = 'A'; c <= 'Z'; ++c) ascii.push_back(c);
  for (gunichar c = 0xc0; c <= 0xff; ++c) latin1.push_back(c);
  for (gunichar c = 0x4e00; c < 0x4e00 + 300; ++c) cjk.push_back(c);
  return {{"ASCII", repeatedFrom(ascii, 2000), 2000},
          {"Latin-1", repeatedFrom(latin1, 500), 500},
          {"CJK", repeatedFrom(cjk, 300), 300}};
}

// Seconds until `count` key presses have arrived, or a negative number after `limit`.
std::vector<testing::XRecorder::Event> presses(const testing::XRecorder& recorder) {
  std::vector<testing::XRecorder::Event> found;
  for (const auto& press : recorder.of(KeyPress))
    if (press.keysym != XK_Shift_L) found.push_back(press);
  return found;
}

// Lets what is still on its way arrive, then forgets it.
void quiet(testing::XRecorder& recorder) {
  testing::spinFor(1);
  recorder.read();
  recorder.events.clear();
}

double untilPresses(testing::XRecorder& recorder, std::size_t count, Clock::time_point start,
                    double limit) {
  while (presses(recorder).size() < count) {
    if (std::chrono::duration<double>(Clock::now() - start).count() > limit) return -1;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    recorder.waitFor(KeyPress, 0.005);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* who, const TypedSample& sample, double seconds, std::size_t arrived) {
  if (seconds < 0) {
    std::printf("%-28s %-8s  only %zu of %zu characters within the limit\n", who, sample.name,
                arrived, sample.characters);
    return;
  }
  std::printf("%-28s %-8s  %9.1f chars/s  (%zu characters in %.2f s)\n", who, sample.name,
              sample.characters / seconds, sample.characters, seconds);
}

std::string textCommand(const std::string& text) {
  std::string command = R"({"t":"text","s":)";
  json::appendString(command, text);
  return command + "}";
}

void ours(testing::XRecorder& recorder, RemoteInput& input, const TypedSample& sample) {
  quiet(recorder);
  const auto start = Clock::now();
  input.apply(textCommand(sample.text), {1920, 1080});
  const double seconds = untilPresses(recorder, sample.characters, start, 120);
  report("RemoteInput text", sample, seconds, presses(recorder).size());
  input.release();
  // Each press is checked against the character it had to type, as the window read it.
  std::size_t wrong = 0, i = 0;
  const auto arrived = presses(recorder);
  for (const char* p = sample.text.c_str(); *p && i < arrived.size();
       p = g_utf8_next_char(p), ++i) {
    const gunichar c = g_utf8_get_char(p);
    if (arrived[i].keysym != (c < 0x100 ? c : 0x01000000 + c)) ++wrong;
  }
  if (wrong) std::printf("%-28s %-8s  %zu characters arrived wrong\n", "", sample.name, wrong);
}

void xdotool(testing::XRecorder& recorder, const TypedSample& sample, const char* delay) {
  quiet(recorder);
  std::vector<std::string> arguments = {"xdotool", "type", "--delay", delay, sample.text};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
  const double seconds = untilPresses(recorder, sample.characters, start, 120);
  int status = 0;
  waitpid(pid, &status, 0);
  report((std::string("xdotool type --delay ") + delay).c_str(), sample, seconds,
         presses(recorder).size());
}

// From the stop to the last event that still arrives, with 600 CJK characters and more waiting;
// the viewer's Shift release is among what arrives.
void stopLatency(testing::XRecorder& recorder, RemoteInput& input) {
  std::vector<gunichar> cjk;
  for (gunichar c = 0x5000; c < 0x5000 + 600; ++c) cjk.push_back(c);
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  for (int round = 0; round < 5; ++round) {
    input.apply(R"({"t":"keydown","code":16})", {1920, 1080});
    input.apply(textCommand(repeatedFrom(cjk, 600) + "echo TYPED-AFTER-STOP\n"), {1920, 1080});
    testing::spinFor(0.2);
    recorder.read();
    recorder.events.clear();
    const auto stop = Clock::now();
    input.release();
    XSync(display, False);
    const auto returned = Clock::now();
    auto last = stop;
    std::size_t seen = 0;
    // Waits until nothing came for longer than a spare key takes to settle.
    while (Clock::now() - last < std::chrono::milliseconds(2500)) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      recorder.waitFor(KeyPress, 0.01);
      if (recorder.events.size() > seen) seen = recorder.events.size(), last = Clock::now();
    }
    const auto micros = [&](Clock::time_point at) {
      return std::chrono::duration<double, std::micro>(at - stop).count();
    };
    std::printf(
        "stop, 600 CJK characters waiting:  stop returned %7.1f us   last injected event "
        "%7.1f us after the stop   (%zu events after it)\n",
        micros(returned), seen ? micros(last) : 0.0, seen);
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto& system = testing::linuxPlatform();
  RemoteInput input{system.platform()};
  testing::XRecorder recorder(0, 0, 400, 300);
  for (const TypedSample& sample : samples()) {
    ours(recorder, input, sample);
    testing::spinFor(1);
    xdotool(recorder, sample, "12");
    xdotool(recorder, sample, "0");
    testing::spinFor(1);
  }
  stopLatency(recorder, input);
  std::printf(
      "(to another X client's window, from the call to its last KeyPress, Shift presses "
      "not counted)\n");
  return 0;
}

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace velto {
class Tab;
class JpegEncoder;
struct Sample;
}  // namespace velto

namespace velto::bench {

// The screen painter program covering the screen with a new picture `changesPerSecond`
// times a second, from when this returns until it is destroyed: the X11 one, or `painter`.
class ChangingScreen {
 public:
  explicit ChangingScreen(double changesPerSecond = 10, const char* painter = nullptr);
  ~ChangingScreen();
  ChangingScreen(const ChangingScreen&) = delete;
  ChangingScreen& operator=(const ChangingScreen&) = delete;
  pid_t pid() const { return child; }

 private:
  pid_t child = -1;
};

// What a share does with a frame before the page gets it: JPEG, then Base64. The JPEG's
// size, or nothing when encoding failed.
std::optional<std::size_t> encodeAsShared(JpegEncoder& jpeg, const Sample& sample);

// CPU seconds of every thread of this process.
double processCpu();
// Seconds on a steady clock.
double now();

// A process of this one's tree, from /proc.
struct ProcessFacts {
  pid_t pid = 0;
  double cpu = 0;
  long residentKiB = 0;
};
// The live processes below this one (WebKit's), leaving out `except` and its own.
std::vector<ProcessFacts> descendants(pid_t except = -1);
long residentOf(const std::vector<ProcessFacts>& processes);
// VmRSS of this process.
long residentKiB();
int openDescriptors();

// Runs the main loop for `seconds` with no timer of its own, so an idle host stays idle.
void runFor(double seconds);

// The bench page of `tab` has loaded.
bool benchPageReady(Tab& tab);
// Starts a share from the page, which then acknowledges every frame; whether the first frame came.
bool startShare(Tab& tab);
void stopShare(Tab& tab);

// What the page saw since the last reading; -1 frames when it did not answer.
struct PageReading {
  long frames = -1;
  // The longest time between two frames, or from the last one to this reading.
  double longestGapMs = 0;
};
PageReading readPage(Tab& tab);

}  // namespace velto::bench

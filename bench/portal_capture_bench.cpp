// Prints the CPU time per shared frame on one changing Wayland screen (a painter covering the
// monitor of a headless mutter): ours through the ScreenCast portal, PipeWire, scaling, JPEG
// and Base64 through the real seam, beside GStreamer's pipewiresrc ! videoconvert ! jpegenc
// on a recording of the same monitor. Run it under tests/harness/with-wayland.
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "child_run.h"
#include "frame_cost.h"
#include "host.h"
#include "mutter_desk.h"
#include "platform/linux/frames/turbojpeg_encoder.h"
#include "platform/linux/glib/glib_main_queue.h"
#include "platform/linux/glib/keyfile_defaults.h"
#include "platform/linux/wayland/portal/portal_screen_capture.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"
#include "screen/screen.h"
#include "screen/serial_queue.h"
#include "share_support.h"

namespace {

using namespace velto;
using bench::ChildRun;
using bench::runChild;

using Cost = bench::FrameCost;
using bench::perFrame;
constexpr int warmUp = bench::warmUpFrames;
constexpr int frames = bench::measuredFrames;
constexpr double changesPerSecond = bench::screenChangesPerSecond;

// Our pipeline: the portal's grant of the monitor, its stream at the share's size, and on the
// stream's queue what Screen does with every frame.
Cost ours(JpegEncoder& jpeg) {
  native::KeyFileDefaults defaults;
  native::GLibMainQueue mainQueue;
  native::PortalSessionSlot sessions;
  native::PortalScreenCapture capture(defaults, mainQueue, sessions);
  std::atomic<bool> answered{false};
  std::optional<ShareableContent> content;
  capture.getShareableContent([&](std::optional<ShareableContent> c) {
    content = std::move(c);
    answered = true;
  });
  // Where the portal offers remote input too, its dialog shows at every share.
  velto::testing::Desk desk;
  const bool asked = velto::testing::approveDialog(desk, false);
  if (!velto::testing::spinUntil([&] { return answered.load(); }, 20) || !content ||
      content->displays.empty()) {
    std::fprintf(stderr, "ours: the portal granted nothing%s\n",
                 asked ? "" : " (no dialog answered)");
    return {};
  }
  // The painter covers the monitor only once the dialog has gone.
  const bench::ChangingScreen painter(
      changesPerSecond, velto::testing::besideThisProgram(VELTO_WAYLAND_PAINTER).c_str());
  const ScreenDisplay display = content->displays.front();
  const Size size = Screen::frameSize(display);
  const StreamConfiguration configuration{static_cast<int>(size.width),
                                          static_cast<int>(size.height), Screen::frameInterval,
                                          Screen::queueDepth, true};
  std::atomic<int> count{0};
  std::atomic<double> cpu{0}, wall{0};
  SerialQueue queue("bench.screen");
  auto stream = capture.makeStream(display, configuration, [] {});
  stream->addOutput(
      [&](const Sample& sample) {
        if (!bench::encodeAsShared(jpeg, sample)) return;
        const int now = ++count;
        if (now == warmUp) {
          cpu = -bench::processCpu();
          wall = -bench::now();
        } else if (now == warmUp + frames) {
          cpu = cpu + bench::processCpu();
          wall = wall + bench::now();
        }
      },
      queue);
  stream->startCapture([](bool) {});
  const bool finished =
      velto::testing::spinUntil([&] { return count.load() >= warmUp + frames; }, 60);
  stream->stopCapture();
  if (!finished) {
    std::fprintf(stderr, "ours: only %d frames came\n", count.load());
    return {};
  }
  return perFrame(cpu, wall, frames);
}

// A recording of the monitor through mutter's own interface, as long as this lives; it
// stands for the portal, which offers its stream only to the one that asked.
class Recording {
 public:
  Recording() {
    gchar* argv[] = {const_cast<gchar*>(velto::testing::mutterSessionTool()), nullptr};
    int in = -1, out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid,
                                  &in, &out, nullptr, nullptr))
      return;
    input = in;
    FILE* said = fdopen(out, "r");
    if (std::fscanf(said, "node %d", &node) != 1) node = -1;
    std::fclose(said);
  }
  ~Recording() {
    if (input >= 0) close(input);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
  int node = -1;

 private:
  GPid pid = 0;
  int input = -1;
};

// GStreamer's cost per frame: a short and a long run, so its start-up is left out.
Cost gstreamer(int node) {
  const auto arguments = [node](int count) {
    return std::vector<std::string>{"gst-launch-1.0",
                                    "-q",
                                    "pipewiresrc",
                                    "path=" + std::to_string(node),
                                    "num-buffers=" + std::to_string(count),
                                    "!",
                                    "videoconvert",
                                    "!",
                                    "jpegenc",
                                    "quality=60",
                                    "!",
                                    "fakesink"};
  };
  const ChildRun shortRun = runChild(arguments(warmUp));
  const ChildRun longRun = runChild(arguments(warmUp + frames));
  if (!shortRun.ok || !longRun.ok) {
    std::fprintf(stderr, "GStreamer failed\n");
    return {};
  }
  return perFrame(longRun.cpu - shortRun.cpu, longRun.wall - shortRun.wall, frames);
}

void row(const char* name, const Cost& cost) {
  if (!cost.ok) {
    std::printf("  %-62s  failed\n", name);
    return;
  }
  std::printf("  %-62s  %8.2f ms  %5.1f fps\n", name, cost.cpuMs, cost.fps);
}

}  // namespace

int main() {
  std::printf("CPU per frame (user + system), screen changing %g times a second:\n",
              changesPerSecond);
  native::TurboJpegEncoder serialJpeg(1);
  const int threads = native::TurboJpegEncoder::defaultThreads();
  native::TurboJpegEncoder stripJpeg(threads);
  const Cost serialCost = ours(serialJpeg);
  row("ours, in one piece: ScreenCast portal + PipeWire, JPEG, Base64", serialCost);
  const Cost stripCost = ours(stripJpeg);
  const std::string stripName =
      "ours, in strips on " + std::to_string(threads) + " threads: the same";
  row(stripName.c_str(), stripCost);
  Cost gstCost;
  {
    const bench::ChangingScreen painter(
        changesPerSecond, velto::testing::besideThisProgram(VELTO_WAYLAND_PAINTER).c_str());
    const Recording recording;
    if (recording.node >= 0) gstCost = gstreamer(recording.node);
  }
  row("GStreamer: pipewiresrc ! videoconvert ! jpegenc quality=60", gstCost);
  for (const auto& [name, cost] : {std::pair{"one piece", serialCost}, {"strips", stripCost}}) {
    if (!cost.ok || !gstCost.ok) continue;
    const double ratio = cost.cpuMs / gstCost.cpuMs;
    std::printf("  %-10s ours / GStreamer %6.3f   target <= 0.60  %s\n", name, ratio,
                ratio <= 0.6 ? "met" : "MISSED");
  }
  return serialCost.ok && stripCost.ok && gstCost.ok ? 0 : 1;
}

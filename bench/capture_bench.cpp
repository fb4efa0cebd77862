// Prints the CPU time per shared frame on one changing screen, in one run: our capture, scaling,
// JPEG and Base64 through the real seam; the same work from the raw libraries with no host
// code (the limit); GStreamer's and ffmpeg's screen-to-JPEG pipelines; and the ratios. Then the
// host's CPU while a real page shares a changing and then a static screen.
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_run.h"
#include "frame_cost.h"
#include "frame_stages.h"
#include "host.h"
#include "platform/linux/desktop/rendering.h"
#include "platform/linux/desktop/webkit_view.h"
#include "platform/linux/frames/turbojpeg_encoder.h"
#include "platform/linux/x11/x11_screen_capture.h"
#include "raw_capture.h"
#include "screen/screen.h"
#include "screen/serial_queue.h"
#include "share_latency.h"
#include "share_support.h"
#include "text/base64.h"

namespace {

using namespace velto;
using bench::ChildRun;
using bench::runChild;

using Cost = bench::FrameCost;
constexpr int warmUp = bench::warmUpFrames;
constexpr int frames = bench::measuredFrames;
constexpr double changesPerSecond = bench::screenChangesPerSecond;
// Length of each host phase; a preview phase runs for half of it, 30 s.
constexpr double hostSeconds = 60;
constexpr int latencyChanges = 40;
// The MJPEG scale at which ffmpeg's frames of the painted 1920x1080 screen are as large as
// libjpeg's at quality 60 (the sizes are printed beside the times).
constexpr int ffmpegQscale = 7;

// Empty when the capture gives no content or when none of its displays has the main display's
// identifier. The callback writes to a local by reference, which works because it has run by the
// time the call returns.
std::optional<ScreenDisplay> mainDisplay(native::X11ScreenCapture& capture) {
  std::optional<ScreenDisplay> found;
  // The X11 capture answers on the caller's thread.
  capture.getShareableContent([&](std::optional<ShareableContent> content) {
    if (!content) return;
    for (const auto& display : content->displays)
      if (display.identifier == content->mainDisplay) found = display;
  });
  return found;
}

// Our pipeline: the X11 stream at the configured size, and on its queue what Screen does with
// every frame.
Cost ours(const ScreenDisplay& display, int width, int height, JpegEncoder& jpeg) {
  // The output runs on the queue while this function waits, so the lock guards the count and the
  // sums that both sides use.
  std::mutex lock;
  std::condition_variable finished;
  int count = 0;
  double cpu = 0, wall = 0, jpegBytes = 0;
  SerialQueue queue("bench.screen");
  native::X11ScreenCapture capture;
  const StreamConfiguration configuration{width, height, Screen::frameInterval, Screen::queueDepth,
                                          true};
  // Declared after the queue, the capture and the counters that its output uses, so it is
  // destroyed before them.
  auto stream = capture.makeStream(display, configuration, [] {});
  stream->addOutput(
      [&](const Sample& sample) {
        // The encoding is the work being measured and is done before the lock is taken. A sample
        // that fails to encode is not counted, so it brings the run no nearer to its end.
        const auto encoded = bench::encodeAsShared(jpeg, sample);
        if (!encoded) return;
        std::lock_guard hold(lock);
        // The clocks start once the last warm-up frame has been encoded, so exactly the next
        // measured frames fall between start and end. Storing the negative start and adding the
        // end later leaves the difference: -2.0 + 5.0 gives 3.0 s.
        if (++count == warmUp) {
          cpu = -bench::processCpu();
          wall = -bench::now();
        } else if (count > warmUp) {
          jpegBytes += static_cast<double>(*encoded);
        }
        // Equality makes this happen once, even if more samples arrive before the stream is
        // stopped.
        if (count == warmUp + frames) {
          cpu += bench::processCpu();
          wall += bench::now();
          finished.notify_all();
        }
      },
      queue);
  stream->startCapture([](bool) {});
  Cost cost;
  {
    std::unique_lock hold(lock);
    // The predicate is tested before the first wait too, so a notification sent before this thread
    // gets here is not lost. The limit of 60 s keeps a stream without enough frames from holding
    // up the whole run.
    if (!finished.wait_for(hold, std::chrono::seconds(60),
                           [&] { return count >= warmUp + frames; })) {
      std::fprintf(stderr, "ours: only %d frames came\n", count);
      return cost;
    }
  }
  stream->stopCapture();
  cost = bench::perFrame(cpu, wall, frames, jpegBytes);
  return cost;
}

// The limit, at the frame pace.
Cost raw(int screenWidth, int screenHeight, int width, int height) {
  // Returned as it stands when the capture is not ready or a frame fails, so that no partial
  // average is reported.
  Cost cost;
  bench::RawCapture capture(screenWidth, screenHeight, width, height);
  if (!capture.ready()) return cost;
  std::string frame;
  double cpu = 0, wall = 0, jpegBytes = 0;
  auto next = std::chrono::steady_clock::now();
  for (int i = 1; i <= warmUp + frames; ++i) {
    const auto size = capture.frame(frame);
    if (!size) return cost;
    // As in ours, timing starts after the last warm-up frame's work, with the negative start
    // stored and the end added after the loop.
    if (i == warmUp) {
      cpu = -bench::processCpu();
      wall = -bench::now();
    } else if (i > warmUp) {
      jpegBytes += static_cast<double>(*size);
    }
    // Each deadline is reckoned from the one before it and not from the present time, so the time
    // a frame takes is not added to the pace. A late frame shortens the next sleep.
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(Screen::frameInterval));
    std::this_thread::sleep_until(next);
  }
  cpu += bench::processCpu();
  wall += bench::now();
  return bench::perFrame(cpu, wall, frames, jpegBytes);
}

// Looks through PATH as a shell would, so that a peer that is missing is reported as skipped and
// not as failed.
bool installed(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string file = std::string(dirs.substr(0, colon)) + "/" + tool;
    if (access(file.c_str(), X_OK) == 0) return true;
    // The last folder has no colon after it, and emptying the view ends the loop. For
    // "/usr/bin:/bin" the passes try /usr/bin and then /bin.
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return false;
}

// A peer's cost per frame: a short and a long run, so its start-up is left out.
template <class Arguments>
Cost peer(const char* name, Arguments arguments, double (*jpegBytes)(const ChildRun&)) {
  // Both runs pay for start-up and shutdown once, so subtracting the short one leaves the time of
  // the additional frames. If the short run takes 1.0 s of CPU and the long one 4.0 s, the 3.0 s
  // between them belong to those frames.
  Cost cost;
  const ChildRun shortRun = runChild(arguments(warmUp));
  const ChildRun longRun = runChild(arguments(warmUp + frames));
  if (!shortRun.ok || !longRun.ok) {
    // Shows the output of the run that failed, and that of the short one if both did.
    std::fprintf(stderr, "%s failed:\n%s\n", name,
                 (shortRun.ok ? longRun : shortRun).output.c_str());
    return cost;
  }
  cost = bench::perFrame(longRun.cpu - shortRun.cpu, longRun.wall - shortRun.wall, frames);
  // The peer reports its encoded size for the whole long run, so this divides by all of its
  // frames, warm-up included, unlike the times above. Without a reader for the size the column
  // stays out of the row.
  if (jpegBytes) cost.jpegKiB = jpegBytes(longRun) / 1024 / (warmUp + frames);
  return cost;
}

// The frame count ends the pipeline by itself, which lets peer compare two lengths. Without damage
// tracking the source fetches the full screen for each frame, and fakesink drops the JPEGs so that
// no file writing is measured.
std::vector<std::string> gstreamer(int count, bool scaled, int width, int height) {
  std::vector<std::string> arguments{"gst-launch-1.0",
                                     "-q",
                                     "ximagesrc",
                                     "use-damage=false",
                                     "num-buffers=" + std::to_string(count),
                                     "!",
                                     "video/x-raw,framerate=8/1"};
  if (scaled)
    arguments.insert(arguments.end(), {"!", "videoscale", "!",
                                       "video/x-raw,width=" + std::to_string(width) +
                                           ",height=" + std::to_string(height)});
  arguments.insert(arguments.end(),
                   {"!", "videoconvert", "!", "jpegenc", "quality=60", "!", "fakesink"});
  return arguments;
}

// Grabs the full screen at the same 8 frames a second as the GStreamer pipeline and stops after
// count frames. The null output discards the encoded frames, so no file writing is measured.
std::vector<std::string> ffmpeg(int count, int screenWidth, int screenHeight, bool scaled,
                                int width, int height) {
  const char* display = std::getenv("DISPLAY");
  std::vector<std::string> arguments{
      "ffmpeg",
      "-hide_banner",
      "-nostdin",
      "-f",
      "x11grab",
      "-framerate",
      "8",
      "-video_size",
      std::to_string(screenWidth) + "x" + std::to_string(screenHeight),
      "-i",
      display ? display : ":0"};
  // Bilinear, as in the raw pipeline, so that a costlier default filter does not count against
  // ffmpeg.
  if (scaled)
    arguments.insert(arguments.end(), {"-vf", "scale=" + std::to_string(width) + ":" +
                                                  std::to_string(height) + ":flags=bilinear"});
  arguments.insert(arguments.end(), {"-frames:v", std::to_string(count), "-c:v", "mjpeg", "-q:v",
                                     std::to_string(ffmpegQscale), "-f", "null", "-"});
  return arguments;
}

// ffmpeg's closing statistics give the encoded size as "video:<n>kB".
double ffmpegBytes(const ChildRun& run) {
  // Takes the last match, since the statistics come at the end of the output. Six characters skip
  // "video:", and atof stops at the unit: "video:512kB" gives 512 * 1024 = 524288 bytes. Without a
  // match the size is 0, and row leaves it out.
  const auto at = run.output.rfind("video:");
  return at == std::string::npos ? 0 : std::atof(run.output.c_str() + at + 6) * 1024;
}

void row(const char* name, const Cost& cost) {
  if (!cost.ok) {
    std::printf("  %-70s  failed\n", name);
    return;
  }
  std::printf("  %-70s  %8.2f ms  %5.1f fps", name, cost.cpuMs, cost.fps);
  if (cost.jpegKiB > 0) std::printf("  %6.1f KiB", cost.jpegKiB);
  std::printf("\n");
}

// With no target, the ratio alone.
void ratio(const char* name, const Cost& ours, const Cost& other,
           std::optional<double> target = std::nullopt) {
  // A peer that failed or was skipped has no cost to divide by, so its line is left out.
  if (!ours.ok || !other.ok) return;
  // Below 1 ours is the cheaper one. With 4.4 ms against 4.0 ms the ratio is 1.1, which meets a
  // target of 1.15; against 8.0 ms it is 0.55, which misses 0.5.
  const double value = ours.cpuMs / other.cpuMs;
  std::printf("  %-18s %6.3f", name, value);
  if (target) std::printf("   target <= %.2f  %s", *target, value <= *target ? "met" : "MISSED");
  std::printf("\n");
}

// CPU of this process and of the web processes, per second and per frame, while a real page
// shares the screen and acknowledges every frame.
void hostPhase(const char* name, Tab& tab, pid_t painter) {
  // The result is dropped: this reading marks the start of the phase, and the frames of the
  // reading at the end are divided by the time between the two. It therefore has to come just
  // before the clocks are read.
  bench::readPage(tab);
  const auto webBefore = bench::descendants(painter);
  const double cpuBefore = bench::processCpu(), start = bench::now();
  bench::runFor(hostSeconds);
  const double cpu = bench::processCpu() - cpuBefore, wall = bench::now() - start;
  // CPU time adds up over the whole life of a process, so each one's value at the start is kept by
  // pid to be subtracted later.
  std::map<pid_t, double> before;
  for (const auto& p : webBefore) before[p.pid] = p.cpu;
  double web = 0;
  // A process that started during the phase has no starting value and is left out, as is one that
  // ended before the second listing.
  for (const auto& p : bench::descendants(painter))
    if (before.contains(p.pid)) web += p.cpu - before[p.pid];
  const auto page = bench::readPage(tab);
  // With 3 s of CPU in 60 s the host shows 5% of a core, and over 480 frames that is 3 * 1000 /
  // 480 = 6.25 ms each.
  std::printf("  %-16s host %6.2f%% of a core, web processes %6.2f%%, %5ld frames (%.1f/s)", name,
              cpu * 100 / wall, web * 100 / wall, page.frames, page.frames / wall);
  // A static screen may bring no new frames at all, and the cost per frame would then divide by
  // zero.
  if (page.frames > 0)
    std::printf(", host %.2f ms + web %.2f ms per frame", cpu * 1000 / page.frames,
                web * 1000 / page.frames);
  std::printf("\n");
}

struct PreviewCost {
  // Zero means not measured, and main compares the two previews once it has values above zero.
  double pageMs = 0, webMs = 0;
};

// The console's preview of a changing screen: the page's own decode and draw time per frame,
// and the web processes' CPU per frame, which includes painting the page.
PreviewCost previewPhase(const char* name, Tab& tab, pid_t painter) {
  PreviewCost cost;
  // The order matters: the page has to be ready before it can start the share, and the first frame
  // must have arrived before there is a preview to time.
  if (!bench::benchPageReady(tab) || testing::evaluate(tab, "shareStart(true)") != "true" ||
      !testing::spinUntil([&] { return testing::evaluate(tab, "share.total > 0") == "true"; })) {
    std::printf("  %-34s the page could not start a share\n", name);
    return cost;
  }
  // Two seconds of sharing go by unmeasured, so that the start of the share stays out of the
  // averages.
  bench::runFor(2);
  // This result and the next are dropped and both are read again after the run, so the measured
  // stretch lies between the two pairs of calls.
  testing::evaluate(tab, "previewCost()");
  bench::readPage(tab);
  std::map<pid_t, double> before;
  for (const auto& p : bench::descendants(painter)) before[p.pid] = p.cpu;
  bench::runFor(hostSeconds / 2);
  double web = 0;
  for (const auto& p : bench::descendants(painter))
    if (before.contains(p.pid)) web += p.cpu - before[p.pid];
  const auto page = bench::readPage(tab);
  // Text that is not a number becomes 0, which main treats as no measurement.
  cost.pageMs = std::atof(testing::evaluate(tab, "previewCost()").c_str());
  if (page.frames > 0) cost.webMs = web * 1000 / page.frames;
  std::printf(
      "  %-34s page decode + draw %6.2f ms, web processes %6.2f ms per frame (%ld frames)\n", name,
      cost.pageMs, cost.webMs, page.frames);
  // The share ends here, and the main loop runs for another second before the caller goes on to
  // its next phase.
  bench::stopShare(tab);
  bench::runFor(1);
  return cost;
}

// WebKit's default painting, with GL whatever renders it.
void paintWithGl(Tab& tab) {
  // The cast is unchecked, so the tab must come from the Linux platform, whose web views are
  // WebKitView objects.
  WebKitWebView* view = static_cast<native::WebKitView&>(*tab.web).view();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

void latencyRow(const char* name, const bench::Latency& latency) {
  if (!latency.ok) {
    std::printf("  %-52s  failed\n", name);
    return;
  }
  std::printf("  %-52s  median %6.2f ms  p95 %6.2f ms  (%d changes)\n", name, latency.medianMs,
              latency.p95Ms, latency.samples);
}

// The latency the strips are to reach at the two screen sizes that have a target.
std::optional<double> latencyTargetMs(const ScreenDisplay& display) {
  // Both sides must match exactly. For any other size there is no target, and latencyTarget prints
  // nothing.
  if (display.width == 3840 && display.height == 2160) return 6.0;
  if (display.width == 1920 && display.height == 1080) return 3.5;
  return std::nullopt;
}

void latencyTarget(const ScreenDisplay& display, const bench::Latency& strips) {
  const auto target = latencyTargetMs(display);
  if (!target || !strips.ok) return;
  std::printf("  target at %dx%d: strips median <= %.1f ms  %s\n", display.width, display.height,
              *target, strips.medianMs <= *target ? "met" : "MISSED");
}

// The host's services with another JPEG encoder.
Platform withEncoder(JpegEncoder& jpeg) {
  Platform& p = testing::linuxPlatform().platform();
  // The services are given by position, so jpeg has to stay between capture and clock, and a
  // service added to Platform needs its place here too.
  return {p.mainQueue, p.application, p.windowing, p.clipboard, p.bundle, p.defaults,
          p.device,    p.workspace,   p.files,     p.secrets,   p.http,   p.capture,
          jpeg,        p.clock,       p.input,     p.power};
}

// From a change on a still screen to the page's JS: the host with either encoder, beside the
// raw libraries with a bare WebKit call.
void latencyPhase(Tab& stripTab, JpegEncoder& serialJpeg, int threads, const ScreenDisplay& display,
                  int width, int height) {
  // The screen has to be still apart from this square, since each sample is the time from one of
  // its changes to the frame that shows it. Callers therefore run this with no ChangingScreen
  // alive.
  bench::ToggledSquare square;
  if (!square.ready()) return;
  std::printf(
      "from a change on a still screen to the page's JS, %d changes each (the page's clock "
      "steps by %s ms and is read to within microseconds):\n",
      latencyChanges, testing::evaluate(stripTab, "startTiming()").c_str());
  // Declared before the tab that is built on it, so that it outlives the tab.
  Platform serialPlatform = withEncoder(serialJpeg);
  auto serialTab = std::make_shared<Tab>(serialPlatform, false);
  serialTab->window->makeKeyAndOrderFront();
  if (bench::benchPageReady(*serialTab) && bench::startShare(*serialTab)) {
    // Timing is set up separately in each page; the strip tab had its call in the heading above.
    testing::evaluate(*serialTab, "startTiming()");
    latencyRow("ours, in one piece", bench::hostLatency(*serialTab, square, latencyChanges));
    bench::stopShare(*serialTab);
  }
  // Lets go of the serial tab before the strips are timed, so that the second page does not
  // compete with them for the processor.
  serialTab.reset();
  // Stays without a result if the share cannot start, and latencyTarget then prints no verdict.
  bench::Latency strips;
  if (bench::startShare(stripTab)) {
    const std::string name = "ours, in strips on " + std::to_string(threads) + " threads";
    strips = bench::hostLatency(stripTab, square, latencyChanges);
    latencyRow(name.c_str(), strips);
    bench::stopShare(stripTab);
  }
  bench::RawCapture raw(display.width, display.height, width, height);
  if (!raw.ready()) return;
  // One set of changes gives both rows, so the difference between them shows what handing the
  // frame to the page adds.
  const auto bare = bench::bareLatency(stripTab, square, raw, latencyChanges);
  latencyRow("raw libraries, to Base64", bare.toBase64);
  latencyRow("raw libraries + a bare WebKit call", bare.toPage);
  latencyTarget(display, strips);
  // An encoder of its own with the same thread count, so that the single stages can be timed
  // without going through the tab.
  native::TurboJpegEncoder stripJpeg(threads);
  bench::printFrameStages(raw, display.height, serialJpeg, stripJpeg, threads);
}

// Only the latency, with no changing screen before it.
int latencyOnly(JpegEncoder& serialJpeg, int threads, const ScreenDisplay& display, int width,
                int height) {
  auto tab = std::make_shared<Tab>(testing::linuxPlatform().platform(), false);
  tab->window->makeKeyAndOrderFront();
  if (!bench::benchPageReady(*tab)) return 1;
  latencyPhase(*tab, serialJpeg, threads, display, width, height);
  return 0;
}

}  // namespace

// With --latency only the latency is measured, with --cpu only the CPU per frame.
int main(int argc, char** argv) {
  // Rows show as they are measured, also when the output goes to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  native::X11ScreenCapture capture;
  const auto display = mainDisplay(capture);
  if (!display) {
    std::fprintf(stderr, "no display to capture\n");
    return 1;
  }
  // The host's own rule for the frame size applies to all pipelines, so they produce frames of
  // equal dimensions. The peers get a scaling stage just when this size differs from the
  // display's.
  const Size size = Screen::frameSize(*display);
  const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  const bool scaled = width != display->width || height != display->height;
  native::TurboJpegEncoder serialJpeg(1);
  const int threads = native::TurboJpegEncoder::defaultThreads();
  const std::string_view mode = argc > 1 ? argv[1] : "";
  // Has to return before the painter below is created, because latency is measured on a still
  // screen.
  if (mode == "--latency") return latencyOnly(serialJpeg, threads, *display, width, height);
  const bool cpuOnly = mode == "--cpu";
  native::TurboJpegEncoder stripJpeg(threads);
  // Held by pointer so that it can be ended midway: the phases up to the previews need a changing
  // screen, the ones after them a still one.
  auto painter = std::make_unique<bench::ChangingScreen>(changesPerSecond);
  std::printf(
      "screen %dx%d, frames %dx%d, JPEG quality %d 4:2:0; %d frames after %d, screen repainted "
      "%.0f times/s\n",
      display->width, display->height, width, height, Screen::jpegQuality, frames, warmUp,
      changesPerSecond);
  std::printf("CPU per frame (user + system):\n");
  const Cost serialCost = ours(*display, width, height, serialJpeg);
  row("ours, in one piece: X11ScreenCapture + TurboJpegEncoder(1) + base64::append", serialCost);
  const Cost stripCost = ours(*display, width, height, stripJpeg);
  const std::string stripName = "ours, in strips: X11ScreenCapture + TurboJpegEncoder(" +
                                std::to_string(threads) + ") + base64::append";
  row(stripName.c_str(), stripCost);
  const Cost rawCost = raw(display->width, display->height, width, height);
  row(scaled ? "raw: xcb-shm + pixman bilinear + tjCompress2 + EVP_EncodeBlock"
             : "raw: xcb-shm + tjCompress2 + EVP_EncodeBlock",
      rawCost);

  // Left as they are when a tool is not installed, in which case ratio prints no line for it.
  Cost gstCost, ffmpegCost;
  const std::string gstName = std::string("GStreamer: ximagesrc ! ") +
                              (scaled ? "videoscale ! " : "") + "videoconvert ! jpegenc quality=60";
  if (installed("gst-launch-1.0")) {
    // The first start builds GStreamer's plugin registry; that is no frame's work.
    runChild({"gst-launch-1.0", "-q", "fakesrc", "num-buffers=1", "!", "fakesink"});
    gstCost = peer(
        "GStreamer", [&](int count) { return gstreamer(count, scaled, width, height); }, nullptr);
    row(gstName.c_str(), gstCost);
  } else {
    std::printf("  %-70s  skipped: gst-launch-1.0 not installed\n", gstName.c_str());
  }
  const std::string ffmpegName = std::string("ffmpeg: x11grab ") + (scaled ? "+ scale " : "") +
                                 "+ mjpeg -q:v " + std::to_string(ffmpegQscale);
  if (installed("ffmpeg")) {
    ffmpegCost = peer(
        "ffmpeg",
        [&](int count) {
          return ffmpeg(count, display->width, display->height, scaled, width, height);
        },
        ffmpegBytes);
    row(ffmpegName.c_str(), ffmpegCost);
  } else {
    std::printf("  %-70s  skipped: ffmpeg not installed\n", ffmpegName.c_str());
  }
  std::printf("ratios:\n");
  // Naming std::pair for the first entry settles the element type, which lets the second be
  // written as plain braces.
  for (const auto& [name, cost] : {std::pair{"one piece", serialCost}, {"strips", stripCost}}) {
    std::printf(" %s\n", name);
    ratio("ours / raw", cost, rawCost, 1.15);
    ratio("ours / GStreamer", cost, gstCost, 0.5);
    ratio("ours / ffmpeg", cost, ffmpegCost, 0.25);
  }
  // The raw row's libraries are what the host's serial encoder used before the strips: the
  // strips may cost up to 5% more than it at 4K and 15% at 1080p.
  std::printf(" strips against the serial encoder before them\n");
  ratio("strips / raw", stripCost, rawCost, display->height >= 2160 ? 1.05 : 1.15);
  ratio("strips / one piece", stripCost, serialCost);
  // The phases from here on need a web page and take minutes, while the CPU rows above need
  // neither a tab nor a window.
  if (cpuOnly) return 0;

  auto& system = testing::linuxPlatform();
  auto tab = std::make_shared<Tab>(system.platform(), false);
  tab->window->makeKeyAndOrderFront();
  // The share is tried only once the page is ready, because the second call runs script that the
  // page has to have loaded.
  if (!bench::benchPageReady(*tab) || !bench::startShare(*tab)) {
    std::fprintf(stderr, "the page could not start a share\n");
    return 1;
  }
  std::printf("sharing through a real page that acknowledges every frame, %.0f s each:\n",
              hostSeconds);
  hostPhase("changing screen", *tab, painter->pid());
  // The preview phase starts a share of its own in this same tab, so the current one has to end
  // first.
  bench::stopShare(*tab);
  std::printf("the share preview drawn by the page, %.0f s each:\n", hostSeconds / 2);
  const PreviewCost chosen = previewPhase(
      native::paintsWithGpu() ? "GPU painting (chosen here)" : "CPU painting (chosen here)", *tab,
      painter->pid());
  // Built on the same platform as the first tab, so the painting policy is what sets the two
  // previews apart.
  auto glTab = std::make_shared<Tab>(system.platform(), false);
  // Set before the window is shown, so that the page is painted under this policy from the start.
  paintWithGl(*glTab);
  glTab->window->makeKeyAndOrderFront();
  const PreviewCost gl = previewPhase("WebKit's default GL painting", *glTab, painter->pid());
  // The static phase adds up the web processes without asking which tab they serve, so a second
  // page left open would count towards it.
  glTab.reset();
  if (chosen.pageMs > 0 && gl.pageMs > 0 && gl.webMs > 0)
    std::printf("  chosen / default: page %.2f, web processes %.2f  (claim: <= 1.20)\n",
                chosen.pageMs / gl.pageMs, chosen.webMs / gl.webMs);
  // The share begins while the screen is still changing. The painter ends after that, and two
  // seconds let its last changes pass through before the static phase is timed.
  if (!bench::startShare(*tab)) return 1;
  painter.reset();
  bench::runFor(2);
  // With the painter gone there is no process to name, hence -1.
  hostPhase("static screen", *tab, -1);
  bench::stopShare(*tab);
  // Comes last because it needs what the steps before it leave behind: no painter, a still screen,
  // and a tab that is loaded but not sharing.
  latencyPhase(*tab, serialJpeg, threads, *display, width, height);
  return 0;
}

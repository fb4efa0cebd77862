// Prints the CPU time per shared frame on one changing screen, in one run: our capture, scaling,
// JPEG and Base64 through the real seam; the same work from the raw libraries with no host
// code (the limit); GStreamer's and ffmpeg's screen-to-JPEG pipelines; and the ratios. Then the
// host's CPU while a real page shares a changing and then a static screen.
#include <openssl/evp.h>
#include <pixman.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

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

#include "host.h"
#include "platform/linux/x11/x11_screen_capture.h"
#include "platform/linux/frames/turbojpeg_encoder.h"
#include "platform/linux/desktop/rendering.h"
#include "platform/linux/desktop/webkit_view.h"
#include "screen/screen.h"
#include "screen/serial_queue.h"
#include "child_run.h"
#include "frame_cost.h"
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
constexpr double hostSeconds = 60;
// The MJPEG scale at which ffmpeg's frames of the painted 1920x1080 screen are as large as
// libjpeg's at quality 60 (the sizes are printed beside the times).
constexpr int ffmpegQscale = 7;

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
Cost ours(const ScreenDisplay& display, int width, int height) {
  std::mutex lock;
  std::condition_variable finished;
  int count = 0;
  double cpu = 0, wall = 0, jpegBytes = 0;
  native::TurboJpegEncoder jpeg;
  SerialQueue queue("bench.screen");
  native::X11ScreenCapture capture;
  const StreamConfiguration configuration{width, height, Screen::frameInterval, Screen::queueDepth,
                                          true};
  auto stream = capture.makeStream(display, configuration, [] {});
  stream->addOutput(
      [&](const Sample& sample) {
        const auto encoded = bench::encodeAsShared(jpeg, sample);
        if (!encoded) return;
        std::lock_guard hold(lock);
        if (++count == warmUp) {
          cpu = -bench::processCpu();
          wall = -bench::now();
        } else if (count > warmUp) {
          jpegBytes += static_cast<double>(*encoded);
        }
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

// The limit: one shared-memory grab of the screen, pixman's bilinear scaling when the frame
// is smaller, tjCompress2 and OpenSSL's Base64, into buffers kept from frame to frame.
Cost raw(int screenWidth, int screenHeight, int width, int height) {
  Cost cost;
  int number = 0;
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(nullptr, &number), &xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) return cost;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < number && screens.rem; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;

  const std::size_t grabBytes = static_cast<std::size_t>(screenWidth) * screenHeight * 4;
  const int id = shmget(IPC_PRIVATE, grabBytes, IPC_CREAT | 0600);
  if (id < 0) return cost;
  void* attached = shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  xcb_generic_error_t* refused =
      attached == reinterpret_cast<void*>(-1)
          ? nullptr
          : xcb_request_check(
                c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 0));
  // Marked for removal once both sides hold it, so no segment outlives the benchmark.
  shmctl(id, IPC_RMID, nullptr);
  if (attached == reinterpret_cast<void*>(-1) || refused) {
    std::free(refused);
    return cost;
  }
  auto* grab = static_cast<unsigned char*>(attached);

  const bool scaled = width != screenWidth || height != screenHeight;
  std::vector<std::uint32_t> small(scaled ? static_cast<std::size_t>(width) * height : 0);
  pixman_image_t* source =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, screenWidth, screenHeight,
                               reinterpret_cast<std::uint32_t*>(grab), screenWidth * 4);
  pixman_image_t* target =
      scaled ? pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, small.data(), width * 4)
             : nullptr;
  if (scaled) {
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale,
                                pixman_double_to_fixed(static_cast<double>(screenWidth) / width),
                                pixman_double_to_fixed(static_cast<double>(screenHeight) / height));
    pixman_image_set_transform(source, &scale);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
  }
  const unsigned char* pixels =
      scaled ? reinterpret_cast<const unsigned char*>(small.data()) : grab;

  tjhandle compressor = tjInitCompress();
  const unsigned long capacity = tjBufSize(width, height, TJSAMP_420);
  unsigned char* jpeg = tjAlloc(static_cast<int>(capacity));
  std::string frame;
  double cpu = 0, wall = 0, jpegBytes = 0;
  bool failed = false;
  auto next = std::chrono::steady_clock::now();
  for (int i = 1; i <= warmUp + frames && !failed; ++i) {
    std::free(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, root, 0, 0, static_cast<std::uint16_t>(screenWidth),
                          static_cast<std::uint16_t>(screenHeight), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          segment, 0),
        nullptr));
    if (scaled)
      pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, width,
                               height);
    unsigned long size = capacity;
    failed = tjCompress2(compressor, pixels, width, width * 4, height, TJPF_BGRX, &jpeg, &size,
                         TJSAMP_420, Screen::jpegQuality, TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0;
    frame.resize(4 * ((size + 2) / 3));
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(frame.data()), jpeg, static_cast<int>(size));
    if (i == warmUp) {
      cpu = -bench::processCpu();
      wall = -bench::now();
    } else if (i > warmUp) {
      jpegBytes += static_cast<double>(size);
    }
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(Screen::frameInterval));
    std::this_thread::sleep_until(next);
  }
  cpu += bench::processCpu();
  wall += bench::now();
  tjFree(jpeg);
  tjDestroy(compressor);
  if (target) pixman_image_unref(target);
  pixman_image_unref(source);
  xcb_shm_detach(c, segment);
  shmdt(grab);
  if (!failed) cost = bench::perFrame(cpu, wall, frames, jpegBytes);
  return cost;
}

bool installed(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string file = std::string(dirs.substr(0, colon)) + "/" + tool;
    if (access(file.c_str(), X_OK) == 0) return true;
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return false;
}

// A peer's cost per frame: a short and a long run, so its start-up is left out.
template <class Arguments>
Cost peer(const char* name, Arguments arguments, double (*jpegBytes)(const ChildRun&)) {
  Cost cost;
  const ChildRun shortRun = runChild(arguments(warmUp));
  const ChildRun longRun = runChild(arguments(warmUp + frames));
  if (!shortRun.ok || !longRun.ok) {
    std::fprintf(stderr, "%s failed:\n%s\n", name,
                 (shortRun.ok ? longRun : shortRun).output.c_str());
    return cost;
  }
  cost = bench::perFrame(longRun.cpu - shortRun.cpu, longRun.wall - shortRun.wall, frames);
  if (jpegBytes) cost.jpegKiB = jpegBytes(longRun) / 1024 / (warmUp + frames);
  return cost;
}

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
  if (scaled)
    arguments.insert(arguments.end(), {"-vf", "scale=" + std::to_string(width) + ":" +
                                                  std::to_string(height) + ":flags=bilinear"});
  arguments.insert(arguments.end(), {"-frames:v", std::to_string(count), "-c:v", "mjpeg", "-q:v",
                                     std::to_string(ffmpegQscale), "-f", "null", "-"});
  return arguments;
}

// ffmpeg's closing statistics give the encoded size as "video:<n>kB".
double ffmpegBytes(const ChildRun& run) {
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

void ratio(const char* name, const Cost& ours, const Cost& other, double target) {
  if (!ours.ok || !other.ok) return;
  const double value = ours.cpuMs / other.cpuMs;
  std::printf("  %-18s %6.3f   target <= %.2f  %s\n", name, value, target,
              value <= target ? "met" : "MISSED");
}

// CPU of this process and of the web processes, per second and per frame, while a real page
// shares the screen and acknowledges every frame.
void hostPhase(const char* name, Tab& tab, pid_t painter) {
  bench::readPage(tab);
  const auto webBefore = bench::descendants(painter);
  const double cpuBefore = bench::processCpu(), start = bench::now();
  bench::runFor(hostSeconds);
  const double cpu = bench::processCpu() - cpuBefore, wall = bench::now() - start;
  std::map<pid_t, double> before;
  for (const auto& p : webBefore) before[p.pid] = p.cpu;
  double web = 0;
  for (const auto& p : bench::descendants(painter))
    if (before.contains(p.pid)) web += p.cpu - before[p.pid];
  const auto page = bench::readPage(tab);
  std::printf("  %-16s host %6.2f%% of a core, web processes %6.2f%%, %5ld frames (%.1f/s)", name,
              cpu * 100 / wall, web * 100 / wall, page.frames, page.frames / wall);
  if (page.frames > 0)
    std::printf(", host %.2f ms + web %.2f ms per frame", cpu * 1000 / page.frames,
                web * 1000 / page.frames);
  std::printf("\n");
}

struct PreviewCost {
  double pageMs = 0, webMs = 0;
};

// The console's preview of a changing screen: the page's own decode and draw time per frame,
// and the web processes' CPU per frame, which includes painting the page.
PreviewCost previewPhase(const char* name, Tab& tab, pid_t painter) {
  PreviewCost cost;
  if (!bench::benchPageReady(tab) || testing::evaluate(tab, "shareStart(true)") != "true" ||
      !testing::spinUntil([&] { return testing::evaluate(tab, "share.total > 0") == "true"; })) {
    std::printf("  %-34s the page could not start a share\n", name);
    return cost;
  }
  bench::runFor(2);
  testing::evaluate(tab, "previewCost()");
  bench::readPage(tab);
  std::map<pid_t, double> before;
  for (const auto& p : bench::descendants(painter)) before[p.pid] = p.cpu;
  bench::runFor(hostSeconds / 2);
  double web = 0;
  for (const auto& p : bench::descendants(painter))
    if (before.contains(p.pid)) web += p.cpu - before[p.pid];
  const auto page = bench::readPage(tab);
  cost.pageMs = std::atof(testing::evaluate(tab, "previewCost()").c_str());
  if (page.frames > 0) cost.webMs = web * 1000 / page.frames;
  std::printf(
      "  %-34s page decode + draw %6.2f ms, web processes %6.2f ms per frame (%ld frames)\n", name,
      cost.pageMs, cost.webMs, page.frames);
  bench::stopShare(tab);
  bench::runFor(1);
  return cost;
}

// WebKit's default painting, with GL whatever renders it.
void paintWithGl(Tab& tab) {
  WebKitWebView* view = static_cast<native::WebKitView&>(*tab.web).view();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

}  // namespace

int main() {
  // Rows show as they are measured, also when the output goes to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  native::X11ScreenCapture capture;
  const auto display = mainDisplay(capture);
  if (!display) {
    std::fprintf(stderr, "no display to capture\n");
    return 1;
  }
  const Size size = Screen::frameSize(*display);
  const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  const bool scaled = width != display->width || height != display->height;
  auto painter = std::make_unique<bench::ChangingScreen>(changesPerSecond);
  std::printf(
      "screen %dx%d, frames %dx%d, JPEG quality %d 4:2:0; %d frames after %d, screen repainted "
      "%.0f times/s\n",
      display->width, display->height, width, height, Screen::jpegQuality, frames, warmUp,
      changesPerSecond);
  std::printf("CPU per frame (user + system):\n");

  const Cost oursCost = ours(*display, width, height);
  row("ours: X11ScreenCapture + TurboJpegEncoder + base64::append", oursCost);
  const Cost rawCost = raw(display->width, display->height, width, height);
  row(scaled ? "raw: xcb-shm + pixman bilinear + tjCompress2 + EVP_EncodeBlock"
             : "raw: xcb-shm + tjCompress2 + EVP_EncodeBlock",
      rawCost);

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
  ratio("ours / raw", oursCost, rawCost, 1.15);
  ratio("ours / GStreamer", oursCost, gstCost, 0.5);
  ratio("ours / ffmpeg", oursCost, ffmpegCost, 0.25);

  auto& system = testing::linuxPlatform();
  auto tab = std::make_shared<Tab>(system.platform(), false);
  tab->window->makeKeyAndOrderFront();
  if (!bench::benchPageReady(*tab) || !bench::startShare(*tab)) {
    std::fprintf(stderr, "the page could not start a share\n");
    return 1;
  }
  std::printf("sharing through a real page that acknowledges every frame, %.0f s each:\n",
              hostSeconds);
  hostPhase("changing screen", *tab, painter->pid());
  bench::stopShare(*tab);
  std::printf("the share preview drawn by the page, %.0f s each:\n", hostSeconds / 2);
  const PreviewCost chosen = previewPhase(
      native::paintsWithGpu() ? "GPU painting (chosen here)" : "CPU painting (chosen here)", *tab,
      painter->pid());
  auto glTab = std::make_shared<Tab>(system.platform(), false);
  paintWithGl(*glTab);
  glTab->window->makeKeyAndOrderFront();
  const PreviewCost gl = previewPhase("WebKit's default GL painting", *glTab, painter->pid());
  glTab.reset();
  if (chosen.pageMs > 0 && gl.pageMs > 0 && gl.webMs > 0)
    std::printf("  chosen / default: page %.2f, web processes %.2f  (claim: <= 1.20)\n",
                chosen.pageMs / gl.pageMs, chosen.webMs / gl.webMs);
  if (!bench::startShare(*tab)) return 1;
  painter.reset();
  bench::runFor(2);
  hostPhase("static screen", *tab, -1);
  bench::stopShare(*tab);
  return 0;
}

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "capture_support.h"
#include "host_page.h"
#include "platform/linux/frames/turbojpeg_encoder.h"
#include "platform/linux/x11/x11_screen_capture.h"
#include "screen/screen.h"
#include "screen/serial_queue.h"
#include "text/base64.h"

// The X11 display capture, driven through the seam against the harness's X server and X
// servers of the tests' own.
namespace velto::testing {
namespace {

constexpr std::uint32_t patchColour = 0xff2080;
// Where a flicker keeps the screen changing, so that frames keep coming.
constexpr ColourPatch::Rect changingCorner{10, 10, 64, 64};

struct ScreenSize {
  int width = 1920;
  int height = 1080;
};

// The harness's screen, as VELTO_TEST_SCREEN gave it.
ScreenSize harnessScreen() {
  ScreenSize size;
  if (const char* geometry = std::getenv("VELTO_TEST_SCREEN")) {
    char x = 0;
    std::istringstream(geometry) >> size.width >> x >> size.height;
  }
  return size;
}

std::optional<ShareableContent> contentOf(native::X11ScreenCapture& capture) {
  std::optional<ShareableContent> content;
  bool answered = false;
  capture.getShareableContent([&](std::optional<ShareableContent> c) {
    content = std::move(c);
    answered = true;
  });
  EXPECT_TRUE(answered);
  return content;
}

ScreenDisplay mainDisplay(native::X11ScreenCapture& capture) {
  const auto content = contentOf(capture);
  EXPECT_TRUE(content && !content->displays.empty());
  if (!content || content->displays.empty()) return {};
  for (const auto& display : content->displays)
    if (display.identifier == content->mainDisplay) return display;
  return content->displays.front();
}

std::uint32_t atomOf(const std::string& display, const std::string& name) {
  auto x = native::connectDisplay(display);
  if (!x) return 0;
  xcb_connection_t* c = x->connection.get();
  const native::XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  return reply ? reply->atom : 0;
}

// The display of the RandR monitor called `name` on `server`.
const ScreenDisplay* named(const ShareableContent& content, const PrivateXServer& server,
                           const std::string& name) {
  const std::uint32_t identifier = atomOf(server.name(), name);
  for (const auto& display : content.displays)
    if (display.identifier == identifier) return &display;
  return nullptr;
}

StreamConfiguration configured(int width, int height, bool cursor = true) {
  return {width, height, 1.0 / 8, 3, cursor};
}

// Starts `stream`; whether it reported started within a few seconds.
bool start(CaptureStream& stream) {
  // Shared with the callback, which may come after a timed-out wait.
  auto outcome = std::make_shared<std::atomic<int>>(-1);
  stream.startCapture([outcome](bool started) { outcome->store(started ? 1 : 0); });
  waitUntil([&] { return outcome->load() != -1; }, 10);
  return outcome->load() == 1;
}

// The shared memory segments this process made of `bytes` each, with their permissions.
std::vector<int> ownSegments(std::size_t bytes) {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);
  std::vector<int> permissions;
  long long key = 0, id = 0, size = 0, creator = 0;
  int mode = 0;
  while (table >> key >> id >> std::oct >> mode >> std::dec >> size >> creator) {
    std::getline(table, line);
    if (creator == getpid() && static_cast<std::size_t>(size) == bytes) permissions.push_back(mode);
  }
  return permissions;
}

// What a stream test needs. A test's streams come after it, so they stop before the queue
// and the log go.
struct Capture {
  explicit Capture(std::string display = {}) : capture(std::move(display)) {}
  std::unique_ptr<CaptureStream> stream(const ScreenDisplay& display,
                                        const StreamConfiguration& configuration, TaskQueue& on) {
    auto made = capture.makeStream(display, configuration, [this] { errors.fetch_add(1); });
    EXPECT_TRUE(made && made->addOutput(frames.output(), on));
    return made;
  }
  // A stream of the main display in frames of the harness screen's size over `divisor`.
  std::unique_ptr<CaptureStream> mainStream(int divisor, TaskQueue& on) {
    const ScreenSize screen = harnessScreen();
    return stream(mainDisplay(capture), configured(screen.width / divisor, screen.height / divisor),
                  on);
  }
  native::X11ScreenCapture capture;
  FrameLog frames;
  std::atomic<int> errors{0};
  SerialQueue queue{"velto.screen"};
};

TEST(CaptureContentTest, HarnessScreenIsOneMainDisplayOfItsSize) {
  native::X11ScreenCapture capture;
  const auto content = contentOf(capture);
  ASSERT_TRUE(content);
  ASSERT_EQ(content->displays.size(), 1u);
  const ScreenDisplay& display = content->displays[0];
  EXPECT_EQ(display.identifier, content->mainDisplay);
  EXPECT_EQ(display.x, 0);
  EXPECT_EQ(display.y, 0);
  EXPECT_EQ(display.width, harnessScreen().width);
  EXPECT_EQ(display.height, harnessScreen().height);
  EXPECT_EQ(contentOf(capture)->mainDisplay, content->mainDisplay);
}

TEST(CaptureContentTest, EveryMonitorIsPlacedAroundThePrimaryOne) {
  PrivateXServer server("1280x720x24");
  ASSERT_EQ(server.run("xrandr --setmonitor Left 640/170x720/190+0+0 none"), 0);
  ASSERT_EQ(server.run("xrandr --setmonitor '*Right' 640/170x720/190+640+0 none"), 0);
  native::X11ScreenCapture capture(server.name());
  const auto content = contentOf(capture);
  ASSERT_TRUE(content);
  const ScreenDisplay* left = named(*content, server, "Left");
  const ScreenDisplay* right = named(*content, server, "Right");
  ASSERT_TRUE(left && right);
  EXPECT_EQ(content->mainDisplay, right->identifier);
  EXPECT_EQ(std::tie(right->x, right->y, right->width, right->height),
            std::make_tuple(0, 0, 640, 720));
  EXPECT_EQ(std::tie(left->x, left->y, left->width, left->height),
            std::make_tuple(-640, 0, 640, 720));
}

TEST(CaptureContentTest, NoServerMeansNothingToShare) {
  // A number no test's X server takes: a freed one may be reused by a test running beside.
  native::X11ScreenCapture capture(":65000");
  EXPECT_FALSE(contentOf(capture));
}

TEST(CaptureStreamTest, FramesHaveTheConfiguredSizeComeOnTheQueueAndShowTheScreen) {
  const ScreenSize screen = harnessScreen();
  const Size core = Screen::frameSize({0, 0, 0, screen.width, screen.height});
  const struct {
    int width, height;
  } sizes[] = {{screen.width, screen.height},
               {static_cast<int>(core.width), static_cast<int>(core.height)},
               {screen.width / 2, screen.height / 2},
               {642, 360}};
  const ColourPatch::Rect place{screen.width * 3 / 4, screen.height * 3 / 4, screen.width / 8,
                                screen.height / 8};
  ColourPatch patch({}, place, patchColour);
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Capture capture;
    std::thread::id queueThread;
    capture.queue.post([&] { queueThread = std::this_thread::get_id(); });
    auto stream = capture.stream(mainDisplay(capture.capture), configured(size.width, size.height),
                                 capture.queue);
    ASSERT_TRUE(start(*stream));
    ASSERT_TRUE(capture.frames.waitFor(1));
    stream->stopCapture();
    const Picture frame = capture.frames.last();
    EXPECT_EQ(capture.frames.thread(), queueThread);
    EXPECT_EQ(frame.width, size.width);
    EXPECT_EQ(frame.height, size.height);
    EXPECT_GE(frame.stride, size.width * 4);
    const int x = (place.x + place.width / 2) * size.width / screen.width;
    const int y = (place.y + place.height / 2) * size.height / screen.height;
    EXPECT_TRUE(near(frame.rgb(x, y), patchColour, 2)) << std::hex << frame.rgb(x, y);
    const int outsideX = (place.x - 20) * size.width / screen.width;
    EXPECT_FALSE(near(frame.rgb(outsideX, y), patchColour, 40))
        << std::hex << frame.rgb(outsideX, y);
    EXPECT_EQ(capture.errors.load(), 0);
  }
}

TEST(CaptureStreamTest, CursorIsDrawnAtThePointerUnlessHidden) {
  const ScreenSize screen = harnessScreen();
  const ColourPatch::Rect place{screen.width / 2, screen.height / 2, 200, 200};
  ColourPatch patch({}, place, patchColour);
  const int pointerX = place.x + 100, pointerY = place.y + 100;
  ASSERT_EQ(shell("xdotool mousemove " + std::to_string(pointerX) + " " + std::to_string(pointerY)),
            0);
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    Capture capture;
    auto stream = capture.stream(mainDisplay(capture.capture),
                                 configured(screen.width, screen.height, shown), capture.queue);
    ASSERT_TRUE(start(*stream));
    ASSERT_TRUE(capture.frames.waitFor(1));
    stream->stopCapture();
    const Picture frame = capture.frames.last();
    int covered = 0;
    for (int dy = -8; dy <= 8; ++dy)
      for (int dx = -8; dx <= 8; ++dx)
        covered += !near(frame.rgb(pointerX + dx, pointerY + dy), patchColour, 2);
    if (shown)
      EXPECT_GT(covered, 10);
    else
      EXPECT_EQ(covered, 0);
  }
}

TEST(CaptureStreamTest, StaticScreenSendsOnlyTheFirstFrameThenChanges) {
  const ScreenSize screen = harnessScreen();
  const ColourPatch::Rect place{100, 100, 200, 200};
  ColourPatch patch({}, place, patchColour);
  ASSERT_EQ(shell("xdotool mousemove 50 50"), 0);
  Capture capture;
  auto stream = capture.stream(mainDisplay(capture.capture),
                               configured(screen.width, screen.height), capture.queue);
  ASSERT_TRUE(start(*stream));
  ASSERT_TRUE(capture.frames.waitFor(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(capture.frames.count(), 1);

  patch.paint(0x00ff00);
  ASSERT_TRUE(capture.frames.waitFor(2, 3));
  EXPECT_TRUE(near(capture.frames.last().rgb(200, 200), 0x00ff00, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(capture.frames.count(), 2);

  ASSERT_EQ(shell("xdotool mousemove 60 70"), 0);
  ASSERT_TRUE(capture.frames.waitFor(3, 3));

  // A refresh sends the unchanged screen once more, and only once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int settled = capture.frames.count();
  stream->refresh();
  ASSERT_TRUE(capture.frames.waitFor(settled + 1, 3));
  EXPECT_TRUE(near(capture.frames.last().rgb(200, 200), 0x00ff00, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(capture.frames.count(), settled + 1);
}

// The screen's pixels as the server holds them now, without the cursor.
Picture serverScreen(int width, int height) {
  auto x = native::connectDisplay({});
  Picture picture;
  if (!x) return picture;
  xcb_connection_t* c = x->connection.get();
  const native::XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x->screen->root, 0, 0,
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
      nullptr));
  if (!image) return picture;
  const std::uint8_t* data = xcb_get_image_data(image.get());
  picture = {width, height, width * 4, {data, data + xcb_get_image_data_length(image.get())}};
  return picture;
}

// Whether (x, y) lies in `area`.
bool inside(const ColourPatch::Rect& area, int x, int y) {
  return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

// Where `frame` differs from `screen` outside the areas `left`: "x,y" of the first such
// pixel, or nothing.
std::optional<std::string> firstDifference(const Picture& frame, const Picture& screen,
                                           const std::vector<ColourPatch::Rect>& left) {
  if (frame.width != screen.width || frame.height != screen.height ||
      screen.pixels.size() < static_cast<std::size_t>(screen.stride) * screen.height)
    return "the sizes";
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (frame.rgb(x, y) != screen.rgb(x, y) &&
          std::none_of(left.begin(), left.end(),
                       [&](const ColourPatch::Rect& area) { return inside(area, x, y); }))
        return std::to_string(x) + "," + std::to_string(y);
  return std::nullopt;
}

// Runs each task a while after it came, longer than the frame interval, so that frames wait
// and the stream's surfaces take turns.
class SlowQueue final : public TaskQueue {
 public:
  void post(std::function<void()> task) override {
    queue.post([task = std::move(task)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      task();
    });
  }

 private:
  SerialQueue queue{"velto.slow"};
};

// Only the rows that changed are grabbed again, into whichever surface is free: every frame
// still shows the whole screen as it is, with no cursor left from an earlier frame. The rows
// each frame says changed are all that did: its strips, some kept from the frame before,
// decode to the one-piece encoding's pixels.
TEST(CaptureStreamTest, AfterChangesInSomeRowsFramesShowTheWholeScreen) {
  const ScreenSize screen = harnessScreen();
  ColourPatch top({}, {100, 100, 200, 120}, 0x2040c0);
  ColourPatch bottom({}, {screen.width / 2, screen.height * 2 / 3, 300, 150}, 0x40c020);
  Capture capture;
  native::TurboJpegEncoder strips(8), serial(1);
  std::atomic<int> unlike{0};
  const auto log = capture.frames.output();
  const auto output = [&, log](const Sample& sample) {
    log(sample);
    Sample alone = sample;
    alone.source = 0;
    const auto kept = strips.encode(sample, Screen::jpegQuality);
    const auto whole = serial.encode(alone, Screen::jpegQuality);
    const auto picture = kept ? decodeJpeg(*kept) : std::nullopt;
    const auto expected = whole ? decodeJpeg(*whole) : std::nullopt;
    if (!picture || !expected || picture->pixels != expected->pixels) unlike.fetch_add(1);
  };
  // After the log its frames go to, and before the stream that posts them.
  SlowQueue slow;
  auto stream = capture.capture.makeStream(mainDisplay(capture.capture),
                                           configured(screen.width, screen.height),
                                           [&] { capture.errors.fetch_add(1); });
  ASSERT_TRUE(stream && stream->addOutput(output, slow));
  Flicker flicker({}, changingCorner, 0.02);
  ASSERT_TRUE(start(*stream));
  const struct {
    ColourPatch* patch;
    std::uint32_t rgb;
    int pointerX, pointerY;
  } steps[] = {{&top, 0xc04020, 150, 150},
               {&bottom, 0x202020, 150, 150},
               {&top, 0xe0e0e0, screen.width / 2 + 50, screen.height * 2 / 3 + 50},
               {&top, 0x808000, 400, 600},
               {&bottom, 0x008080, 400, 600},
               {&bottom, 0xf0f000, 40, screen.height - 40}};
  for (const auto& step : steps) {
    SCOPED_TRACE("pointer at " + std::to_string(step.pointerX) + "," +
                 std::to_string(step.pointerY));
    const int before = capture.frames.count();
    ASSERT_EQ(shell("xdotool mousemove " + std::to_string(step.pointerX) + " " +
                    std::to_string(step.pointerY)),
              0);
    step.patch->paint(step.rgb);
    // Past the frames taken before the change: at most one per surface.
    ASSERT_TRUE(capture.frames.waitFor(before + 5));
    const ColourPatch::Rect pointer{step.pointerX - 40, step.pointerY - 40, 80, 80};
    EXPECT_EQ(firstDifference(capture.frames.last(), serverScreen(screen.width, screen.height),
                              {pointer, changingCorner}),
              std::nullopt);
  }
  stream->stopCapture();
  EXPECT_EQ(unlike.load(), 0);
  EXPECT_EQ(capture.errors.load(), 0);
}

TEST(CaptureStreamTest, ChangesAreSentAtMostAtTheFramePace) {
  Capture capture;
  auto stream = capture.mainStream(2, capture.queue);
  Flicker flicker({}, changingCorner, 0.02);
  ASSERT_TRUE(start(*stream));
  ASSERT_TRUE(capture.frames.waitFor(1));
  const int first = capture.frames.count();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const int frames = capture.frames.count() - first;
  EXPECT_LE(frames, 2 * 8 + 1);
  EXPECT_GE(frames, 4);
}

TEST(CaptureStreamTest, AtMostTheQueueDepthOfFramesWaitAndTheirSurfacesComeBack) {
  for (const bool scaled : {false, true}) {
    SCOPED_TRACE(scaled ? "scaled" : "full size");
    Capture capture;
    HeldQueue held;
    auto stream = capture.mainStream(scaled ? 2 : 1, held);
    Flicker flicker({}, changingCorner, 0.02);
    ASSERT_TRUE(start(*stream));
    ASSERT_TRUE(waitUntil([&] { return held.waiting() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(held.waiting(), 3u);

    held.runAll();
    EXPECT_EQ(capture.frames.count(), 3);
    ASSERT_TRUE(waitUntil([&] { return held.waiting() == 3; }));
    // Tasks dropped unrun give their surfaces back just the same.
    held.dropAll();
    ASSERT_TRUE(waitUntil([&] { return held.waiting() == 3; }));
    stream->stopCapture();
    held.runAll();
    EXPECT_EQ(capture.frames.count(), 6);
  }
}

TEST(CaptureStreamTest, StopCaptureEndsFramesAndMayBeRepeated) {
  Capture capture;
  HeldQueue held;
  auto stream = capture.mainStream(1, held);
  Flicker flicker({}, changingCorner, 0.02);
  ASSERT_TRUE(start(*stream));
  ASSERT_TRUE(waitUntil([&] { return held.waiting() >= 1; }));
  held.runAll();
  stream->stopCapture();
  const std::size_t posted = held.waiting();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(held.waiting(), posted);
  held.runAll();
  stream->stopCapture();
  EXPECT_EQ(held.waiting(), 0u);
  EXPECT_EQ(capture.errors.load(), 0);
}

// The segments are private to this user and marked for removal while in use, and none is
// left once the stream and its frames are gone.
TEST(CaptureStreamTest, SharedMemoryIsPrivateAndFreed) {
  const ScreenSize screen = harnessScreen();
  const std::size_t bytes = static_cast<std::size_t>(screen.width) * screen.height * 4;
  for (const bool scaled : {false, true}) {
    SCOPED_TRACE(scaled ? "scaled" : "full size");
    {
      Capture capture;
      HeldQueue held;
      auto stream = capture.mainStream(scaled ? 2 : 1, held);
      ASSERT_TRUE(start(*stream));
      ASSERT_TRUE(waitUntil([&] { return held.waiting() == 1; }));
      // Scaled frames too are grabbed whole into segments of the screen's size: they are
      // scaled where they are encoded. A segment is added only for a frame that finds the
      // others out, up to the queue's depth.
      EXPECT_EQ(ownSegments(bytes).size(), 1u);
      Flicker flicker({}, changingCorner, 0.02);
      ASSERT_TRUE(waitUntil([&] { return held.waiting() == 3; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      const auto segments = ownSegments(bytes);
      EXPECT_EQ(segments.size(), 3u);
      for (const int mode : segments) EXPECT_EQ(mode, 01600) << std::oct << mode;
      stream.reset();
      // A frame still waiting keeps its segment until its task goes.
      held.dropAll();
    }
    EXPECT_TRUE(waitUntil([&] { return ownSegments(bytes).empty(); }, 5));
  }
}

TEST(CaptureStreamTest, StartFailsForWhatCannotBeCaptured) {
  const ScreenSize screen = harnessScreen();
  native::X11ScreenCapture capture;
  const ScreenDisplay display = mainDisplay(capture);
  ScreenDisplay unknown = display;
  unknown.identifier += 1000;
  ScreenDisplay resized = display;
  resized.width /= 2;
  const struct {
    const char* name;
    ScreenDisplay display;
    StreamConfiguration configuration;
  } cases[] = {{"unknown display", unknown, configured(640, 360)},
               {"display of another size", resized, configured(640, 360)},
               {"empty frames", display, configured(0, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Capture run;
    auto stream = run.stream(c.display, c.configuration, run.queue);
    EXPECT_FALSE(start(*stream));
    stream->stopCapture();
  }
  Capture run;
  auto stream = run.capture.makeStream(display, configured(screen.width, screen.height), [] {});
  EXPECT_FALSE(start(*stream)) << "without an output";
  EXPECT_TRUE(stream->addOutput(run.frames.output(), run.queue));
  EXPECT_FALSE(stream->addOutput(run.frames.output(), run.queue));
  EXPECT_TRUE(start(*stream));
  EXPECT_FALSE(start(*stream)) << "a second time";
}

TEST(CaptureStreamTest, ChangedOrRemovedMonitorStopsTheStreamWithAnError) {
  const struct {
    const char* name;
    const char* monitor;
    int width, height;
    const char* change;
  } changes[] = {
      {"removed", "Left", 640, 720, "xrandr --delmonitor Left"},
      {"resized", "screen", 1280, 720,
       "xrandr --newmode small 74.5 1024 1072 1176 1328 600 603 613 624 && xrandr --addmode screen "
       "small && "
       "xrandr --output screen --mode small"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    PrivateXServer server;
    ASSERT_EQ(server.run("xrandr --setmonitor Left 640/170x720/190+0+0 none"), 0);
    Capture capture(server.name());
    const auto content = contentOf(capture.capture);
    ASSERT_TRUE(content);
    const ScreenDisplay* display = named(*content, server, change.monitor);
    ASSERT_TRUE(display);
    auto stream = capture.stream(*display, configured(change.width, change.height), capture.queue);
    ASSERT_TRUE(start(*stream));
    ASSERT_TRUE(capture.frames.waitFor(1));
    ASSERT_EQ(server.run(change.change), 0);
    EXPECT_TRUE(waitUntil([&] { return capture.errors.load() > 0; }, 5));
    stream->stopCapture();
    stream->stopCapture();
    EXPECT_EQ(capture.errors.load(), 1);
  }
}

// Capture has connections of its own: a server that dies under it ends the stream, not the
// process, even with GTK running on another server.
TEST(CaptureStreamTest, KilledServerStopsTheStreamWithAnErrorAndTheProcessGoesOn) {
  linuxPlatform();
  PrivateXServer server;
  Capture capture(server.name());
  auto stream = capture.stream(mainDisplay(capture.capture), configured(640, 360), capture.queue);
  ASSERT_TRUE(start(*stream));
  ASSERT_TRUE(capture.frames.waitFor(1));
  server.kill();
  EXPECT_TRUE(waitUntil([&] { return capture.errors.load() > 0; }, 5));
  spinFor(0.3);
  stream->stopCapture();
  EXPECT_EQ(capture.errors.load(), 1);

  auto late = capture.capture.makeStream({1, 0, 0, 1280, 720}, configured(640, 360), [] {});
  ASSERT_TRUE(late->addOutput(capture.frames.output(), capture.queue));
  EXPECT_FALSE(start(*late));
}

// The host's own services, but for a capture of another X server.
Platform withCapture(ScreenCapture& capture) {
  Platform& p = linuxPlatform().platform();
  return {p.mainQueue, p.application, p.windowing, p.clipboard, p.bundle, p.defaults,
          p.device,    p.workspace,   p.files,     p.secrets,   p.http,   capture,
          p.jpeg,      p.clock,       p.input,     p.power};
}

// The harness's display capture, counting the streams it makes and those still alive, and
// answering the content request or reporting capture started late when told to, as a
// slower system would.
class CountingCapture final : public ScreenCapture {
 public:
  ~CountingCapture() override {
    for (auto& answer : answers) answer.join();
  }
  void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) override {
    answers.emplace_back([this, delay = answerAfter.load(), done = std::move(done)]() mutable {
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      capture.getShareableContent(std::move(done));
    });
  }
  std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display,
                                            const StreamConfiguration& configuration,
                                            std::function<void()> stoppedWithError) override {
    made.fetch_add(1);
    return std::make_unique<Counted>(
        capture.makeStream(display, configuration, std::move(stoppedWithError)), live,
        startedAfter.load());
  }

  // Seconds before the content request is answered, and before a stream made from now on
  // reports capture started.
  std::atomic<double> answerAfter{0};
  std::atomic<double> startedAfter{0};
  std::atomic<int> made{0};
  std::atomic<int> live{0};

 private:
  class Counted final : public CaptureStream {
   public:
    Counted(std::unique_ptr<CaptureStream> stream, std::atomic<int>& live, double startedAfter)
        : stream(std::move(stream)), live(live), startedAfter(startedAfter) {
      live.fetch_add(1);
    }
    ~Counted() override { live.fetch_sub(1); }
    bool addOutput(std::function<void(const Sample&)> output, TaskQueue& queue) override {
      return stream->addOutput(std::move(output), queue);
    }
    void startCapture(std::function<void(bool)> done) override {
      stream->startCapture([delay = startedAfter, done = std::move(done)](bool started) {
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        done(started);
      });
    }
    void stopCapture() override { stream->stopCapture(); }
    void refresh() override { stream->refresh(); }

   private:
    std::unique_ptr<CaptureStream> stream;
    std::atomic<int>& live;
    const double startedAfter;
  };

  native::X11ScreenCapture capture;
  // Main thread only.
  std::vector<std::thread> answers;
};

// Shares through the page of a real host, launched by each test with the capture it needs.
class ShareTest : public HostPageTest {
 protected:
  void SetUp() override {}
  void openWith(std::unique_ptr<ScreenCapture> made) {
    capture = std::move(made);
    platform.emplace(withCapture(*capture));
    launch(*platform);
  }
  void openCapturing(const std::string& display) {
    openWith(std::make_unique<native::X11ScreenCapture>(display));
  }
  CountingCapture& openCounting() {
    auto counting = std::make_unique<CountingCapture>();
    CountingCapture& made = *counting;
    openWith(std::move(counting));
    return made;
  }
  void TearDown() override {
    if (delegate) evaluate(mainTab(), "(AndroidApp.stopShare(), 1)");
    HostPageTest::TearDown();
  }
  void startShare(bool acknowledge) {
    ASSERT_EQ(
        evaluate(mainTab(), std::string("(window.ackFrames = ") + (acknowledge ? "true" : "false") +
                                ", AndroidApp.startShare(), 1)"),
        "1");
  }
  // Shares the real screen with a corner of it changing, until `count` frames came.
  void shareChangingScreen(bool acknowledge, int count) {
    ASSERT_NO_FATAL_FAILURE(launch(linuxPlatform().platform()));
    flicker.emplace(std::string(), changingCorner);
    startShare(acknowledge);
    ASSERT_TRUE(spinUntil([&] { return states() == "[true]" && frames() >= count; }, 10));
  }
  int frames() {
    const std::string count = evaluate(mainTab(), "events.frameCount");
    return count == "<error>" ? -1 : std::stoi(count);
  }
  std::string states() { return evaluate(mainTab(), "events.shareStates"); }
  std::optional<Picture> lastFrame() {
    const std::string quoted = evaluate(mainTab(), "events.frames[events.frames.length - 1]");
    if (quoted.size() < 2) return std::nullopt;
    const auto jpeg = base64::decode(std::string_view(quoted).substr(1, quoted.size() - 2));
    return jpeg ? decodeJpeg(*jpeg) : std::nullopt;
  }
  // Frames that came within `seconds` from now.
  int framesWithin(double seconds) {
    const int before = frames();
    spinFor(seconds);
    return frames() - before;
  }

  std::unique_ptr<ScreenCapture> capture;
  std::optional<Platform> platform;
  std::optional<Flicker> flicker;
};

TEST_F(ShareTest, FramesHaveTheConfiguredSizeAndShowTheScreen) {
  ASSERT_NO_FATAL_FAILURE(launch(linuxPlatform().platform()));
  const ScreenSize screen = harnessScreen();
  const ColourPatch::Rect place{screen.width * 3 / 4, screen.height * 3 / 4, screen.width / 8,
                                screen.height / 8};
  ColourPatch patch({}, place, patchColour);
  startShare(false);
  ASSERT_TRUE(spinUntil([&] { return states() == "[true]" && frames() >= 1; }, 10));
  const Size size = Screen::frameSize({0, 0, 0, screen.width, screen.height});
  const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.shareSize()"),
            "\"" + std::to_string(width) + "," + std::to_string(height) + "\"");
  const auto frame = lastFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, width);
  EXPECT_EQ(frame->height, height);
  const int x = (place.x + place.width / 2) * width / screen.width;
  const int y = (place.y + place.height / 2) * height / screen.height;
  EXPECT_TRUE(near(frame->rgb(x, y), patchColour, 16)) << std::hex << frame->rgb(x, y);
  const int outsideX = (place.x - 24) * width / screen.width;
  EXPECT_FALSE(near(frame->rgb(outsideX, y), patchColour, 40))
      << std::hex << frame->rgb(outsideX, y);
}

TEST_F(ShareTest, UnacknowledgedFramesComeOnlyEveryFewSeconds) {
  ASSERT_NO_FATAL_FAILURE(shareChangingScreen(false, 1));
  const int frames = framesWithin(4);
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, 2);
}

TEST_F(ShareTest, AcknowledgedFramesComeSeveralTimesASecond) {
  ASSERT_NO_FATAL_FAILURE(shareChangingScreen(true, 1));
  const int frames = framesWithin(2);
  EXPECT_GE(frames, 6);
  EXPECT_LE(frames, 2 * 8 + 1);
}

TEST_F(ShareTest, StopShareEndsFramesOnceTheQueuedOnesArrived) {
  ASSERT_NO_FATAL_FAILURE(shareChangingScreen(true, 2));
  ASSERT_EQ(evaluate(mainTab(), "(AndroidApp.stopShare(), 1)"), "1");
  spinFor(1);
  EXPECT_EQ(framesWithin(1.5), 0);
  EXPECT_EQ(states(), "[true]");
}

// The page stopping the share in the same breath as starting it, while the content is
// asked for or while capture is starting: no stream is left, no state comes, and the
// viewer's input stays refused.
TEST_F(ShareTest, StopRightAfterStartWins) {
  CountingCapture& counting = openCounting();
  const struct {
    const char* name;
    double answerAfter, startedAfter;
  } cases[] = {{"asking for the content", 0.2, 0}, {"capture starting", 0, 0.2}};
  for (const auto& c : cases) {
    counting.answerAfter = c.answerAfter;
    counting.startedAfter = c.startedAfter;
    for (int attempt = 0; attempt < 10; ++attempt) {
      SCOPED_TRACE(std::string(c.name) + ", attempt " + std::to_string(attempt));
      ASSERT_EQ(evaluate(mainTab(), "(AndroidApp.startShare(), AndroidApp.stopShare(), 1)"), "1");
      spinFor(c.answerAfter + c.startedAfter + 0.2);
      EXPECT_FALSE(mainTab().bridge().screen.running());
      EXPECT_EQ(counting.live.load(), 0);
    }
    EXPECT_EQ(states(), "[]");
  }
  EXPECT_EQ(frames(), 0);
}

// Both starts come while the content is still being asked for.
TEST_F(ShareTest, TwoStartsGiveOneStreamAtTheUsualPace) {
  CountingCapture& counting = openCounting();
  counting.answerAfter = 0.1;
  Flicker flicker({}, changingCorner);
  ASSERT_EQ(
      evaluate(mainTab(),
               "(window.ackFrames = false, AndroidApp.startShare(), AndroidApp.startShare(), 1)"),
      "1");
  ASSERT_TRUE(spinUntil([&] { return states() == "[true]" && frames() >= 1; }, 10));
  // Unacknowledged, the next frame is due only 3 seconds after the first.
  EXPECT_EQ(framesWithin(2), 0);
  EXPECT_EQ(counting.made.load(), 1);
  EXPECT_EQ(states(), "[true]");
}

// A change made while the page held its acknowledgement comes with the next frame, although
// the screen has not changed since.
TEST_F(ShareTest, AcknowledgementBringsTheChangeItMissed) {
  ASSERT_NO_FATAL_FAILURE(launch(linuxPlatform().platform()));
  const ScreenSize screen = harnessScreen();
  const ColourPatch::Rect place{screen.width / 4, screen.height * 3 / 4, screen.width / 8,
                                screen.height / 8};
  ColourPatch patch({}, place, patchColour);
  ASSERT_EQ(shell("xdotool mousemove 5 5"), 0);
  startShare(false);
  ASSERT_TRUE(spinUntil([&] { return states() == "[true]" && frames() >= 1; }, 10));
  const int before = frames();
  patch.paint(0x00ff00);
  spinFor(0.5);
  ASSERT_EQ(frames(), before) << "the change came unacknowledged";
  ASSERT_EQ(evaluate(mainTab(), "(AndroidApp.shareFrameDone(), 1)"), "1");
  ASSERT_TRUE(spinUntil([&] { return frames() > before; }, 10));
  const auto frame = lastFrame();
  ASSERT_TRUE(frame);
  const Size size = Screen::frameSize({0, 0, 0, screen.width, screen.height});
  const int x = (place.x + place.width / 2) * static_cast<int>(size.width) / screen.width;
  const int y = (place.y + place.height / 2) * static_cast<int>(size.height) / screen.height;
  EXPECT_TRUE(near(frame->rgb(x, y), 0x00ff00, 16)) << std::hex << frame->rgb(x, y);
}

TEST_F(ShareTest, UnreachableDisplayForCaptureIsAFailedShare) {
  // Far above the numbers X servers started by tests take, so no parallel test can own it
  // (a server started and stopped here would leave its number free for the next one).
  openCapturing(":65000");
  startShare(true);
  ASSERT_TRUE(spinUntil([&] { return states() == "[false]"; }, 10));
  EXPECT_EQ(frames(), 0);
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.platform()"), "\"mac\"");
}

TEST_F(ShareTest, KilledServerEndsTheShareAndTheHostGoesOn) {
  PrivateXServer server;
  openCapturing(server.name());
  startShare(true);
  ASSERT_TRUE(spinUntil([&] { return states() == "[true]" && frames() >= 1; }, 10));
  server.kill();
  ASSERT_TRUE(spinUntil([&] { return states() == "[true,false]"; }, 10));
  EXPECT_EQ(framesWithin(1), 0);
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.platform()"), "\"mac\"");
  // A new share of the dead server fails at once.
  startShare(true);
  EXPECT_TRUE(spinUntil([&] { return states() == "[true,false,false]"; }, 10));
}

}  // namespace
}  // namespace velto::testing

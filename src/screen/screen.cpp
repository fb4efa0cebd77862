#include "screen/screen.h"

#include <algorithm>

#include "page/page.h"
#include "text/base64.h"

namespace velto {

namespace {

constexpr std::string_view stateTrue = "window.onShareState && onShareState(true)";
constexpr std::string_view stateFalse = "window.onShareState && onShareState(false)";
// The page sees what the script "window.onShareFrame && onShareFrame('<Base64>')" would do,
// with the frame as an argument: a new script of some 300 KB every frame is a source that the
// page's engine keeps.
constexpr std::string_view frameCall = "window.onShareFrame && onShareFrame(frame)";
constexpr std::string_view frameParameter = "frame";

// Exact in whole numbers: a display of 3024 pixels becomes 1920, not 1919.
int scaled(int side, int longer) {
  if (longer <= Screen::longestSide) return side;
  return static_cast<int>(static_cast<std::int64_t>(side) * Screen::longestSide / longer);
}

}  // namespace

Screen::Screen(std::weak_ptr<Page> tab, Platform& platform)
    : app(std::move(tab)),
      system(platform),
      queue(std::make_unique<SerialQueue>("velto.screen")),
      anchor(std::make_shared<Anchor>(Anchor{this})) {}

// The stream stops posting frames first; then the queue finishes the frame it may be
// handling, while every field it touches still exists.
Screen::~Screen() {
  anchor.reset();
  stop();
  queue.reset();
}

Size Screen::frameSize(const ScreenDisplay& display) {
  const int longer = std::max(display.width, display.height);
  const int width = scaled(display.width, longer) & ~1;
  const int height = scaled(display.height, longer) & ~1;
  return {static_cast<double>(width), static_cast<double>(height)};
}

std::string Screen::size() const {
  return std::to_string(static_cast<std::int64_t>(framePixels.width)) + "," +
         std::to_string(static_cast<std::int64_t>(framePixels.height));
}

Screen::ToMain Screen::onMain() {
  return [&main = system.mainQueue,
          weak = std::weak_ptr<Anchor>(anchor)](std::function<void(Screen&)> step) {
    main.post([weak, step = std::move(step)] {
      if (const auto alive = weak.lock()) step(*alive->screen);
    });
  };
}

void Screen::start() {
  if (stream || requesting) return;
  requesting = true;
  const std::uint64_t attempt = ++share;
  system.capture.getShareableContent(
      [toMain = onMain(), attempt](std::optional<ShareableContent> content) {
        toMain([attempt, content = std::move(content)](Screen& screen) {
          screen.configure(attempt, content);
        });
      });
}

void Screen::fail() {
  stop();
  if (onFailure) onFailure();
  if (const auto tab = app.lock()) tab->js(std::string(stateFalse));
}

void Screen::configure(std::uint64_t attempt, const std::optional<ShareableContent>& content) {
  if (attempt != share || !requesting) return;
  requesting = false;
  if (!content || content->displays.empty()) return fail();
  const auto& displays = content->displays;
  const auto main = std::find_if(displays.begin(), displays.end(), [&](const ScreenDisplay& d) {
    return d.identifier == content->mainDisplay;
  });
  const ScreenDisplay& display = main != displays.end() ? *main : displays.front();
  const Size frame = frameSize(display);
  StreamConfiguration configuration;
  configuration.width = static_cast<int>(frame.width);
  configuration.height = static_cast<int>(frame.height);
  configuration.minimumFrameInterval = frameInterval;
  configuration.queueDepth = queueDepth;
  configuration.showsCursor = true;
  auto created = system.capture.makeStream(display, configuration, [toMain = onMain(), attempt] {
    toMain([attempt](Screen& screen) {
      if (screen.share == attempt && screen.stream) screen.fail();
    });
  });
  const auto frames = [this, attempt, toMain = onMain()](const Sample& sample) {
    output(attempt, sample, toMain);
  };
  if (!created || !created->addOutput(frames, *queue)) return fail();
  framePixels = frame;
  stream = std::move(created);
  // Before the stream's first frame can be queued: cleared when capture reports started,
  // a frame sent meanwhile would leave the next one to go out unacknowledged.
  queue->post([this, attempt] {
    accepting = attempt;
    busy = false;
    stale = false;
  });
  stream->startCapture([toMain = onMain(), attempt](bool started) {
    toMain([attempt, started](Screen& screen) { screen.captureStarted(attempt, started); });
  });
}

void Screen::captureStarted(std::uint64_t attempt, bool started) {
  const bool current = stream && attempt == share;
  if (!started) {
    // A late failure of an earlier attempt must not end the share that replaced it.
    if (current || (!stream && !requesting)) fail();
    return;
  }
  if (!current) return;
  isRunning = true;
  if (const auto tab = app.lock()) tab->js(std::string(stateTrue));
}

void Screen::stop() {
  if (stream) stream->stopCapture();
  stream.reset();
  requesting = false;
  isRunning = false;
  ++share;
  queue->post([this] { accepting = 0; });
}

void Screen::frameDone() {
  queue->post([this, toMain = onMain()] {
    busy = false;
    if (!stale) return;
    stale = false;
    toMain([attempt = accepting](Screen& screen) { screen.refresh(attempt); });
  });
}

void Screen::refresh(std::uint64_t attempt) {
  if (stream && attempt == share) stream->refresh();
}

void Screen::output(std::uint64_t attempt, const Sample& sample, const ToMain& toMain) {
  if (attempt != accepting || !sample.valid || !sample.pixels) return;
  const double now = system.clock.now();
  if (busy && now - since < acknowledgementWait) {
    stale = true;
    return;
  }
  const auto jpeg = system.jpeg.encode(sample, jpegQuality);
  if (!jpeg || jpeg->empty()) return;
  busy = true;
  since = now;
  stale = false;
  std::string frame;
  frame.reserve(4 * ((jpeg->size() + 2) / 3));
  base64::append(frame, jpeg->data(), jpeg->size());
  toMain([attempt, frame = std::move(frame)](Screen& screen) { screen.deliver(attempt, frame); });
}

// On the main thread: the tab is looked up there, so the frame queue never holds the last
// reference to it, and a frame of a share stopped meanwhile is dropped there.
void Screen::deliver(std::uint64_t attempt, const std::string& frame) {
  if (attempt != share) return;
  if (const auto tab = app.lock())
    tab->callFunction(std::string(frameCall), std::string(frameParameter), frame);
}

}  // namespace velto

#include "screen/screen.h"

#include <algorithm>

#include "bridge/base64.h"
#include "tab/tab.h"

namespace velto {

namespace {

constexpr std::string_view stateTrue = "window.onShareState && onShareState(true)";
constexpr std::string_view stateFalse = "window.onShareState && onShareState(false)";
constexpr std::string_view framePrefix = "window.onShareFrame && onShareFrame('";
constexpr std::string_view frameSuffix = "')";

// Exact in whole numbers: a display of 3024 pixels becomes 1920, not 1919.
int scaled(int side, int longer) {
  if (longer <= Screen::longestSide) return side;
  return static_cast<int>(static_cast<std::int64_t>(side) * Screen::longestSide / longer);
}

}  // namespace

Screen::Screen(std::weak_ptr<Tab> tab, Platform& platform)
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

std::function<void(std::function<void(Screen&)>)> Screen::onMain() {
  return [&main = system.mainQueue, weak = std::weak_ptr<Anchor>(anchor)](std::function<void(Screen&)> step) {
    main.post([weak, step = std::move(step)] {
      if (const auto alive = weak.lock()) step(*alive->screen);
    });
  };
}

void Screen::start() {
  if (stream) return;
  system.capture.getShareableContent([toMain = onMain()](std::optional<ShareableContent> content) {
    toMain([content = std::move(content)](Screen& screen) { screen.configure(content); });
  });
}

void Screen::fail() {
  stop();
  if (const auto tab = app.lock()) tab->js(std::string(stateFalse));
}

void Screen::configure(const std::optional<ShareableContent>& content) {
  if (!content || content->displays.empty()) return fail();
  const auto& displays = content->displays;
  const auto main = std::find_if(displays.begin(), displays.end(),
                                 [&](const ScreenDisplay& d) { return d.identifier == content->mainDisplay; });
  const ScreenDisplay& display = main != displays.end() ? *main : displays.front();
  const Size frame = frameSize(display);
  StreamConfiguration configuration;
  configuration.width = static_cast<int>(frame.width);
  configuration.height = static_cast<int>(frame.height);
  configuration.minimumFrameInterval = frameInterval;
  configuration.queueDepth = queueDepth;
  configuration.showsCursor = true;
  const std::uint64_t generation = streamGeneration + 1;
  auto created = system.capture.makeStream(display, configuration, [toMain = onMain(), generation] {
    toMain([generation](Screen& screen) {
      if (screen.streamGeneration == generation && screen.stream) screen.fail();
    });
  });
  if (!created || !created->addOutput([this](const Sample& sample) { output(sample); }, *queue)) return fail();
  framePixels = frame;
  // A stream replaced by a later start is stopped, so it cannot keep capturing unseen.
  if (stream) stream->stopCapture();
  stream = std::move(created);
  streamGeneration = generation;
  stream->startCapture([toMain = onMain(), generation](bool started) {
    toMain([generation, started](Screen& screen) { screen.captureStarted(generation, started); });
  });
}

void Screen::captureStarted(std::uint64_t generation, bool started) {
  if (!started) return fail();
  if (!stream || generation != streamGeneration) return;
  isRunning = true;
  queue->post([this] { busy = false; });
  if (const auto tab = app.lock()) tab->js(std::string(stateTrue));
}

void Screen::stop() {
  if (stream) stream->stopCapture();
  stream.reset();
  isRunning = false;
}

void Screen::frameDone() {
  queue->post([this] { busy = false; });
}

void Screen::output(const Sample& sample) {
  if (!sample.valid || !sample.pixels) return;
  const double now = system.clock.now();
  if (busy && now - since < acknowledgementWait) return;
  const auto jpeg = system.jpeg.encode(sample, jpegQuality);
  if (!jpeg || jpeg->empty()) return;
  busy = true;
  since = now;
  std::string script;
  script.reserve(framePrefix.size() + 4 * ((jpeg->size() + 2) / 3) + frameSuffix.size());
  script += framePrefix;
  base64::append(script, jpeg->data(), jpeg->size());
  script += frameSuffix;
  deliver(std::move(script));
}

// The tab is looked up on the main thread, so this queue never holds the last reference to it.
void Screen::deliver(std::string script) {
  system.mainQueue.post([weak = app, script = std::move(script)] {
    if (const auto tab = weak.lock()) tab->web->evaluateJavaScript(script);
  });
}

}  // namespace velto

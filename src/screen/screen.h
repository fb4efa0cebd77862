#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "screen/serial_queue.h"

namespace velto {

class Tab;

// Shares the main display with the page: one capture stream at a time, frames as JPEG page
// events at the pace the page acknowledges. Main thread, except the frame handling, which
// runs on `queue`.
class Screen {
 public:
  Screen(std::weak_ptr<Tab> app, Platform& platform);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  static constexpr int longestSide = 1920;
  static constexpr double frameInterval = 1.0 / 8;
  static constexpr int queueDepth = 3;
  static constexpr double acknowledgementWait = 3.0;
  static constexpr int jpegQuality = 60;

  // Begins a share unless a stream exists; the outcome reaches the page as a share-state event.
  void start();
  // Ends the share at once, without an event.
  void stop();
  // The page acknowledged a frame.
  void frameDone();
  // "width,height" of the current or last share's frames; "0,0" before the first.
  std::string size() const;
  bool running() const { return isRunning; }
  Size pixels() const { return framePixels; }

  // The configured frame size for a display: longer side at most 1920, never enlarged,
  // both sides even.
  static Size frameSize(const ScreenDisplay& display);
  // The queue frames are handled on.
  TaskQueue& frameQueue() { return *queue; }

 private:
  struct Anchor {
    Screen* screen;
  };
  void configure(const std::optional<ShareableContent>& content);
  void captureStarted(std::uint64_t generation, bool started);
  void fail();
  void output(const Sample& sample);
  void deliver(std::string script);
  // A function, callable from any thread, that runs a step on the main thread if this
  // screen still exists then.
  std::function<void(std::function<void(Screen&)>)> onMain();

  std::weak_ptr<Tab> app;
  Platform& system;
  std::unique_ptr<SerialQueue> queue;
  std::unique_ptr<CaptureStream> stream;
  std::uint64_t streamGeneration = 0;
  // Owned by `queue`: only frame handling and frameDone touch them.
  bool busy = false;
  double since = -1e300;
  bool isRunning = false;
  Size framePixels;
  std::shared_ptr<Anchor> anchor;
};

}  // namespace velto

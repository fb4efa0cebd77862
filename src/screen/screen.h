#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "screen/serial_queue.h"

namespace velto {

class Page;

// Shares the main display with the page: one capture stream at a time, frames as JPEG page
// events at the pace the page acknowledges. Main thread, except the frame handling, which
// runs on `queue`.
class Screen {
 public:
  Screen(std::weak_ptr<Page> app, Platform& platform);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  static constexpr int longestSide = 1920;
  static constexpr double frameInterval = 1.0 / 8;
  static constexpr int queueDepth = 3;
  static constexpr double acknowledgementWait = 3.0;
  static constexpr int jpegQuality = 60;

  // Begins a share unless one is starting or exists; the outcome reaches the page as a
  // share-state event.
  void start();
  // Ends the share at once, without an event, also one still starting: nothing of it
  // reaches the page afterwards.
  void stop();
  // The page acknowledged a frame; a change it missed meanwhile is captured anew.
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
  // Runs when the share ends on its own (the stream failed), after the stop.
  std::function<void()> onFailure;

 private:
  struct Anchor {
    Screen* screen;
  };
  // Runs a step on the main thread if this screen still exists then; callable from any thread.
  using ToMain = std::function<void(std::function<void(Screen&)>)>;

  void configure(std::uint64_t attempt, const std::optional<ShareableContent>& content);
  void captureStarted(std::uint64_t attempt, bool started);
  void fail();
  void refresh(std::uint64_t attempt);
  void output(std::uint64_t attempt, const Sample& sample, const ToMain& toMain);
  // Hands the Base64 text of one frame to the page.
  void deliver(std::uint64_t attempt, const std::string& frame);
  // Made on the main thread only: it reads `anchor`.
  ToMain onMain();

  std::weak_ptr<Page> app;
  Platform& system;
  std::unique_ptr<SerialQueue> queue;
  std::unique_ptr<CaptureStream> stream;
  // Advanced by every start and stop: an answer, a completion or a frame of an earlier
  // attempt is no longer wanted.
  std::uint64_t share = 0;
  // The current attempt still waits for the shareable content.
  bool requesting = false;
  bool isRunning = false;
  Size framePixels;
  // Owned by `queue`: only frame handling and the tasks posted to it touch them.
  // The attempt whose frames are sent; 0 when none.
  std::uint64_t accepting = 0;
  bool busy = false;
  double since = -1e300;
  // A frame was dropped while waiting for the acknowledgement: the page's picture is old.
  bool stale = false;
  std::shared_ptr<Anchor> anchor;
};

}  // namespace velto

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/task_queue.h"

namespace velto {

// A display, its position in the global display space (origin at the top-left of the main
// display's space, y downwards) and its size, in pixels.
struct ScreenDisplay {
  std::uint32_t identifier = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What may be shared: the displays, and which of them is the main one.
struct ShareableContent {
  std::vector<ScreenDisplay> displays;
  std::uint32_t mainDisplay = 0;
};

struct StreamConfiguration {
  int width = 0;
  int height = 0;
  // At most one frame per interval.
  double minimumFrameInterval = 0;
  // At most this many frames wait for the output before capture skips frames.
  int queueDepth = 0;
  bool showsCursor = true;
};

// The order of the bytes of a 32-bit pixel; the fourth byte is never read.
enum class PixelOrder { bgra, rgba };

// Rows [first, end) of a frame.
struct RowSpan {
  int first = 0;
  int end = 0;
};

// One captured frame: 32-bit pixels in rows of `stride` bytes. The pixels stay valid only
// during the output call.
struct Sample {
  bool valid = true;
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  PixelOrder order = PixelOrder::bgra;
  // The size the picture is encoded at when it is not the pixels' own; 0: their own. Scaling
  // where the picture is encoded lets both be spread over the cores.
  int outputWidth = 0;
  int outputHeight = 0;
  // For an encoder that keeps what it made of a source's previous sample: the source (0: none,
  // every row is new), this sample's number in it, and the rows of the pixels that may differ
  // from the previous sample's, in order. Valid during the output call only.
  std::uint64_t source = 0;
  std::uint64_t sequence = 0;
  const std::vector<RowSpan>* changed = nullptr;
};

// One capture stream of one display, at the configured size and pace.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Receives every frame as a task on `queue`, in order; at most the configured queue depth
  // of frames wait there at once. False when no output can be added.
  virtual bool addOutput(std::function<void(const Sample&)> output, TaskQueue& queue) = 0;
  // Starts capturing; `done` runs once, on any thread, with whether capture started.
  virtual void startCapture(std::function<void(bool started)> done) = 0;
  // Stops capturing; no frame is posted once this returns (frames posted before may still run).
  virtual void stopCapture() = 0;
  // Captures the display once more at the frame pace, changed or not: the output dropped a
  // frame and wants the picture it missed.
  virtual void refresh() = 0;
};

// The display capture machinery.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Answers once, on any thread, with what may be shared, or nothing when capture is not
  // possible (no display, no permission).
  virtual void getShareableContent(std::function<void(std::optional<ShareableContent>)> done) = 0;
  // A stream of `display`. `stoppedWithError` runs at most once, on any thread, when the
  // running stream ends by itself (the display or the connection to it is gone).
  virtual std::unique_ptr<CaptureStream> makeStream(const ScreenDisplay& display,
                                                    const StreamConfiguration& configuration,
                                                    std::function<void()> stoppedWithError) = 0;
};

// Turns a sample into a JPEG image in sRGB, at its output size. Any thread.
class JpegEncoder {
 public:
  virtual ~JpegEncoder() = default;
  // The JPEG bytes, or nothing when encoding failed.
  virtual std::optional<std::vector<unsigned char>> encode(const Sample& sample, int quality) = 0;
};

// Seconds on a steady clock. Any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() = 0;
};

}  // namespace velto

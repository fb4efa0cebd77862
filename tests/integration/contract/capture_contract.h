#pragma once

// The contract of the capture seam, written once and run on every backend: streams of a
// display at the configured size, that show what changes, stop, and end when their source
// goes.
//
// A backend's program derives a fixture and instantiates the suite with it:
//   INSTANTIATE_TYPED_TEST_SUITE_P(X11, CaptureContract, X11Capture);
// The fixture gives:
//   ScreenCapture& capture()              the seam under test
//   Painted painted()                     a place of the display and the colour it shows now
//   void repaint()                        changes that colour, and returns once it shows
//   void keepChanging()                   from now on the display changes all the time
//   void endSource()                      the display being captured goes away
//   void freshSource()                    the next grant's display has had no stream yet,
//                                         where a source serves only its first consumer
//   bool granted(answered)                waits until `answered` holds, answering the
//                                         desktop's question as the user would where it asks
//   bool wait(done, seconds)              waits until `done` holds, with the main loop where
//                                         the desktop is drawn through it
//   static const char* gap(CaptureCase)   nullptr, or why the backend cannot meet the case
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "capture_support.h"
#include "platform/capture.h"
#include "screen/serial_queue.h"

namespace velto::testing {

enum class CaptureCase { sizes, change, stop, sourceGone };

// A place of the display, as fractions of its size, and its colour.
struct Painted {
  double x = 0.5, y = 0.5;
  std::uint32_t rgb = 0;
};

// A stream with its frames and its errors. It goes first, so no frame comes after the log.
struct ContractStream {
  FrameLog frames;
  std::atomic<int> errors{0};
  SerialQueue queue{"velto.screen"};
  std::unique_ptr<CaptureStream> stream;
};

template <class Fixture>
class CaptureContract : public Fixture {
 protected:
  bool skipped(CaptureCase which) {
    reason_ = Fixture::gap(which);
    return reason_ != nullptr;
  }
  // What the seam offers to share first: the main display.
  std::optional<ScreenDisplay> display() {
    // Shared with the answer, which may come after a timed-out wait.
    struct Answer {
      std::optional<ShareableContent> content;
      std::atomic<bool> done{false};
    };
    auto answer = std::make_shared<Answer>();
    this->capture().getShareableContent([answer](std::optional<ShareableContent> c) {
      answer->content = std::move(c);
      answer->done = true;
    });
    if (!this->granted([&] { return answer->done.load(); }) || !answer->content ||
        answer->content->displays.empty())
      return std::nullopt;
    const ShareableContent& content = *answer->content;
    for (const ScreenDisplay& shown : content.displays)
      if (shown.identifier == content.mainDisplay) return shown;
    return content.displays.front();
  }
  // A started stream of the display granted anew, at `width`×`height`, eight frames a second
  // at most, as a share asks for it.
  std::unique_ptr<ContractStream> start(int width, int height) {
    this->freshSource();
    const auto shown = display();
    if (!shown) return nullptr;
    auto made = std::make_unique<ContractStream>();
    made->stream = this->capture().makeStream(*shown, {width, height, 1.0 / 8, 3, true},
                                              [errors = &made->errors] { errors->fetch_add(1); });
    if (!made->stream || !made->stream->addOutput(made->frames.output(), made->queue))
      return nullptr;
    auto outcome = std::make_shared<std::atomic<int>>(-1);
    made->stream->startCapture([outcome](bool started) { outcome->store(started ? 1 : 0); });
    if (!this->wait([&] { return outcome->load() != -1; }, 10) || outcome->load() != 1)
      return nullptr;
    return made;
  }
  // Whether the last frame shows `painted`.
  static ::testing::AssertionResult shows(FrameLog& frames, const Painted& painted) {
    const Picture frame = frames.last();
    const int x = static_cast<int>(frame.width * painted.x);
    const int y = static_cast<int>(frame.height * painted.y);
    const std::uint32_t rgb = frame.rgb(x, y);
    if (near(rgb, painted.rgb, 8)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << rgb << " at " << std::dec << x << "," << y
                                         << " instead of " << std::hex << painted.rgb;
  }

  bool framesCame(ContractStream& stream, int count) {
    return this->wait([&] { return stream.frames.count() >= count; }, 10);
  }
  void pause(double seconds) {
    this->wait([] { return false; }, seconds);
  }

  const char* reason_ = nullptr;
};

#define VELTO_CAPTURE_CASE(which) \
  if (this->skipped(which)) GTEST_SKIP() << this->reason_

TYPED_TEST_SUITE_P(CaptureContract);

// Frames come on the output's queue at the configured size, scaled or not, and show the
// display.
TYPED_TEST_P(CaptureContract, FramesHaveTheConfiguredSizeAndShowTheDisplay) {
  VELTO_CAPTURE_CASE(CaptureCase::sizes);
  const auto shown = this->display();
  ASSERT_TRUE(shown);
  const struct {
    int width, height;
  } sizes[] = {{shown->width, shown->height}, {shown->width / 2, shown->height / 2}, {642, 360}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    auto stream = this->start(size.width, size.height);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(this->framesCame(*stream, 1));
    stream->stream->stopCapture();
    std::thread::id queueThread;
    std::atomic<bool> ran{false};
    stream->queue.post([&] {
      queueThread = std::this_thread::get_id();
      ran = true;
    });
    ASSERT_TRUE(this->wait([&] { return ran.load(); }, 10));
    const Picture frame = stream->frames.last();
    EXPECT_EQ(frame.width, size.width);
    EXPECT_EQ(frame.height, size.height);
    EXPECT_GE(frame.stride, size.width * 4);
    EXPECT_EQ(stream->frames.thread(), queueThread);
    EXPECT_TRUE(this->shows(stream->frames, this->painted()));
    EXPECT_EQ(stream->errors.load(), 0);
  }
}

// What changes on the display shows in a frame within a few frame intervals.
TYPED_TEST_P(CaptureContract, AChangeShowsWithinABound) {
  VELTO_CAPTURE_CASE(CaptureCase::change);
  auto stream = this->start(640, 360);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(this->framesCame(*stream, 1));
  for (int change = 0; change < 3; ++change) {
    SCOPED_TRACE(change);
    this->repaint();
    const Painted now = this->painted();
    const auto changed = std::chrono::steady_clock::now();
    EXPECT_TRUE(this->wait([&] { return this->shows(stream->frames, now); }, 2))
        << this->shows(stream->frames, now).message();
    EXPECT_LT(std::chrono::steady_clock::now() - changed, std::chrono::seconds(2));
  }
  stream->stream->stopCapture();
}

// No frame comes once a stop returned, however the display changes, and the display can be
// captured again by another stream.
TYPED_TEST_P(CaptureContract, AStopEndsFramesAndTheDisplayCanBeCapturedAgain) {
  VELTO_CAPTURE_CASE(CaptureCase::stop);
  this->keepChanging();
  auto first = this->start(640, 360);
  ASSERT_TRUE(first);
  ASSERT_TRUE(this->framesCame(*first, 2));
  first->stream->stopCapture();
  // Frames posted before the stop may still run.
  this->pause(0.3);
  const int stopped = first->frames.count();
  this->pause(0.8);
  EXPECT_EQ(first->frames.count(), stopped);
  first->stream->stopCapture();

  auto again = this->start(640, 360);
  ASSERT_TRUE(again);
  EXPECT_TRUE(this->framesCame(*again, 2));
  again->stream->stopCapture();
  EXPECT_EQ(first->errors.load() + again->errors.load(), 0);
}

// A display that goes ends its running stream with an error, once.
TYPED_TEST_P(CaptureContract, AGoneSourceEndsTheStreamOnce) {
  VELTO_CAPTURE_CASE(CaptureCase::sourceGone);
  auto stream = this->start(640, 360);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(this->framesCame(*stream, 1));
  this->endSource();
  EXPECT_TRUE(this->wait([&] { return stream->errors.load() > 0; }, 15));
  this->pause(0.3);
  stream->stream->stopCapture();
  stream->stream->stopCapture();
  EXPECT_EQ(stream->errors.load(), 1);
}

REGISTER_TYPED_TEST_SUITE_P(CaptureContract, FramesHaveTheConfiguredSizeAndShowTheDisplay,
                            AChangeShowsWithinABound,
                            AStopEndsFramesAndTheDisplayCanBeCapturedAgain,
                            AGoneSourceEndsTheStreamOnce);

}  // namespace velto::testing

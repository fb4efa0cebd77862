#include "screen/screen.h"

#include <gtest/gtest.h>

#include <future>

#include "fake_platform.h"
#include "tab/tab.h"
#include "text/base64.h"

namespace velto {
namespace {

constexpr const char* stateTrue = "window.onShareState && onShareState(true)";
constexpr const char* stateFalse = "window.onShareState && onShareState(false)";
constexpr const char* frameCall = "window.onShareFrame && onShareFrame(frame)";

TEST(FrameSizeTest, ScalesTheLongerSideTo1920AtMostWithEvenSides) {
  const struct {
    int width, height, expectedWidth, expectedHeight;
  } cases[] = {
      {2560, 1440, 1920, 1080},
      {3024, 1964, 1920, 1246},
      {3456, 2234, 1920, 1240},
      {1512, 982, 1512, 982},
      {1080, 1920, 1080, 1920},
      {1920, 1080, 1920, 1080},
      {1366, 768, 1366, 768},
      {1365, 767, 1364, 766},
      {5120, 2880, 1920, 1080},
      {2000, 3000, 1280, 1920},
      {1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const Size size = Screen::frameSize({1, 0, 0, c.width, c.height});
    EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height;
  }
}

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : tab(std::make_shared<Tab>(fake.platform, false)) {}

  Screen& screen() { return tab->bridge().screen; }
  std::vector<std::string>& scripts() {
    return static_cast<fakes::FakeWebView&>(*tab->web).evaluated;
  }
  // Waits until every frame task posted so far has run, then runs the main queue.
  void settle() {
    std::promise<void> done;
    screen().frameQueue().post([&] { done.set_value(); });
    done.get_future().wait();
    fake.mainQueue.runPending();
  }
  void answerContent(std::optional<ShareableContent> content) {
    ASSERT_FALSE(fake.capture.contentRequests.empty());
    auto answer = std::move(fake.capture.contentRequests.back());
    fake.capture.contentRequests.pop_back();
    answer(std::move(content));
    fake.mainQueue.runPending();
  }
  static ShareableContent oneDisplay(int width = 2560, int height = 1440) {
    return {{{7, 0, 0, width, height}}, 7};
  }
  // Answers content request `index` (in the order they were made), leaving the others.
  void answerRequest(std::size_t index, std::optional<ShareableContent> content) {
    ASSERT_LT(index, fake.capture.contentRequests.size());
    auto answer = std::exchange(fake.capture.contentRequests[index], nullptr);
    ASSERT_TRUE(answer);
    answer(std::move(content));
    fake.mainQueue.runPending();
  }
  // Holds back the frame queue until the returned promise is kept.
  std::shared_ptr<std::promise<void>> holdFrames() {
    auto gate = std::make_shared<std::promise<void>>();
    screen().frameQueue().post([wait = gate->get_future().share()] { wait.wait(); });
    return gate;
  }
  // start, content, capture started.
  fakes::StreamRecord& share() {
    screen().start();
    answerContent(oneDisplay());
    fakes::StreamRecord& stream = *fake.capture.streams.back();
    stream.startDone(true);
    fake.mainQueue.runPending();
    return stream;
  }
  void feed(fakes::StreamRecord& stream, unsigned char marker) {
    std::vector<unsigned char> pixels(4 * 4 * 2, marker);
    stream.feed({true, pixels.data(), 4, 2, 16});
    settle();
  }
  std::vector<fakes::FakeWebView::FunctionCall>& calls() {
    return static_cast<fakes::FakeWebView&>(*tab->web).called;
  }
  // The Base64 text of every frame the page was given.
  std::vector<std::string> frames() {
    std::vector<std::string> sent;
    for (const auto& call : calls())
      if (call.body == frameCall) sent.push_back(call.argument);
    return sent;
  }

  fakes::FakePlatform fake;
  std::shared_ptr<Tab> tab;
};

TEST_F(ScreenTest, StartConfiguresTheMainDisplayAndReportsTheShare) {
  EXPECT_EQ(screen().size(), "0,0");
  screen().start();
  EXPECT_TRUE(scripts().empty());
  answerContent(ShareableContent{{{1, 0, 0, 1280, 1024}, {2, 1280, 0, 3024, 1964}}, 2});
  ASSERT_EQ(fake.capture.streams.size(), 1u);
  auto& stream = *fake.capture.streams[0];
  EXPECT_EQ(stream.display.identifier, 2u);
  EXPECT_EQ(stream.configuration.width, 1920);
  EXPECT_EQ(stream.configuration.height, 1246);
  EXPECT_EQ(stream.configuration.minimumFrameInterval, 0.125);
  EXPECT_EQ(stream.configuration.queueDepth, 3);
  EXPECT_TRUE(stream.configuration.showsCursor);
  EXPECT_EQ(screen().size(), "1920,1246");
  EXPECT_FALSE(screen().running());
  stream.startDone(true);
  fake.mainQueue.runPending();
  EXPECT_TRUE(screen().running());
  EXPECT_EQ(scripts(), std::vector<std::string>{stateTrue});
  screen().stop();
  EXPECT_TRUE(stream.stopped);
  EXPECT_FALSE(screen().running());
  EXPECT_EQ(screen().size(), "1920,1246");
  EXPECT_EQ(scripts().size(), 1u);
}

TEST_F(ScreenTest, FallsBackToTheFirstDisplay) {
  screen().start();
  answerContent(ShareableContent{{{4, 0, 0, 1080, 1920}, {5, 0, 0, 800, 600}}, 99});
  EXPECT_EQ(fake.capture.streams.back()->display.identifier, 4u);
  EXPECT_EQ(screen().size(), "1080,1920");
}

TEST_F(ScreenTest, FailuresReportAFalseShareState) {
  const auto failsWith = [&](auto breakIt) {
    scripts().clear();
    breakIt();
    EXPECT_EQ(scripts(), std::vector<std::string>{stateFalse});
    EXPECT_FALSE(screen().running());
  };
  failsWith([&] {
    screen().start();
    answerContent(std::nullopt);
  });
  failsWith([&] {
    screen().start();
    answerContent(ShareableContent{});
  });
  failsWith([&] {
    fake.capture.acceptsOutput = false;
    screen().start();
    answerContent(oneDisplay());
    fake.capture.acceptsOutput = true;
  });
  failsWith([&] {
    screen().start();
    answerContent(oneDisplay());
    fake.capture.streams.back()->startDone(false);
    fake.mainQueue.runPending();
  });
  failsWith([&] {
    auto& stream = share();
    scripts().clear();
    stream.stoppedWithError();
    fake.mainQueue.runPending();
    EXPECT_TRUE(stream.stopped);
  });
}

TEST_F(ScreenTest, StartWhileAStreamExistsDoesNothing) {
  screen().start();
  answerContent(oneDisplay());
  screen().start();
  EXPECT_TRUE(fake.capture.contentRequests.empty());
  EXPECT_EQ(fake.capture.streams.size(), 1u);
}

TEST_F(ScreenTest, TwoStartsGiveOneStream) {
  screen().start();
  screen().start();
  EXPECT_EQ(fake.capture.contentRequests.size(), 1u);
  answerContent(oneDisplay());
  screen().start();  // configured, not yet capturing
  ASSERT_EQ(fake.capture.streams.size(), 1u);
  fake.capture.streams[0]->startDone(true);
  fake.mainQueue.runPending();
  EXPECT_TRUE(screen().running());
  EXPECT_EQ(scripts(), std::vector<std::string>{stateTrue});
}

// Only the answer to the latest start configures a stream; the earlier one was stopped.
TEST_F(ScreenTest, StartAfterAStopWhileAskingUsesOnlyTheNewAnswer) {
  screen().start();
  screen().stop();
  screen().start();
  ASSERT_EQ(fake.capture.contentRequests.size(), 2u);
  answerRequest(0, oneDisplay(1920, 1080));
  EXPECT_TRUE(fake.capture.streams.empty());
  answerRequest(1, oneDisplay(2560, 1440));
  ASSERT_EQ(fake.capture.streams.size(), 1u);
  fake.capture.streams[0]->startDone(true);
  fake.mainQueue.runPending();
  EXPECT_TRUE(screen().running());
  EXPECT_EQ(scripts(), std::vector<std::string>{stateTrue});
}

// A stop wins over a start at every step of its way: no stream runs, no true state
// follows, the viewer's input is refused, and a later share starts as usual.
TEST_F(ScreenTest, StopWhileStartingWins) {
  fake.device.trusted = true;
  Bridge& bridge = tab->bridge();
  const struct {
    const char* name;
    std::function<void()> startThenStop;
  } cases[] = {
      {"asking for the content",
       [&] {
         bridge.handle(R"(["startShare", []])");
         bridge.handle(R"(["stopShare", []])");
         answerContent(oneDisplay());
       }},
      {"capture starting",
       [&] {
         bridge.handle(R"(["startShare", []])");
         answerContent(oneDisplay());
         bridge.handle(R"(["stopShare", []])");
         fake.capture.streams.back()->startDone(true);
         fake.mainQueue.runPending();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t streams = fake.capture.streams.size();
    scripts().clear();
    c.startThenStop();
    for (std::size_t i = streams; i < fake.capture.streams.size(); ++i)
      EXPECT_TRUE(fake.capture.streams[i]->stopped);
    EXPECT_FALSE(screen().running());
    EXPECT_TRUE(scripts().empty());
    bridge.handle(R"(["remoteInput", ["{\"t\":\"click\",\"px\":1,\"py\":1}"]])");
    EXPECT_TRUE(fake.input.mouse.empty());
  }
  auto& stream = share();
  EXPECT_FALSE(stream.stopped);
  EXPECT_TRUE(screen().running());
  EXPECT_EQ(scripts(), std::vector<std::string>{stateTrue});
}

TEST_F(ScreenTest, StartCompletionAfterStopDoesNothing) {
  screen().start();
  answerContent(oneDisplay());
  auto done = fake.capture.streams.back()->startDone;
  screen().stop();
  done(true);
  fake.mainQueue.runPending();
  EXPECT_FALSE(screen().running());
  EXPECT_TRUE(scripts().empty());
  done(false);  // a failed one still stops and reports
  fake.mainQueue.runPending();
  EXPECT_EQ(scripts(), std::vector<std::string>{stateFalse});
}

TEST_F(ScreenTest, FramesArePacedByAcknowledgements) {
  auto& stream = share();
  feed(stream, 1);
  ASSERT_EQ(calls().size(), 1u);
  // The same as the script "window.onShareFrame && onShareFrame('<Base64>')".
  EXPECT_EQ(calls()[0].body, frameCall);
  EXPECT_EQ(calls()[0].parameter, "frame");
  EXPECT_EQ(base64::decode(calls()[0].argument), (std::vector<unsigned char>{0xFF, 0xD8, 1, 4}));
  EXPECT_EQ(fake.jpeg.qualities, std::vector<int>{60});

  fake.clock.seconds = fake.clock.seconds + 2.9;
  feed(stream, 2);  // busy, 2.9 s: dropped
  EXPECT_EQ(frames().size(), 1u);
  fake.clock.seconds = fake.clock.seconds + 0.1;
  feed(stream, 3);  // 3.0 s overdue: sent, and the wait starts again
  EXPECT_EQ(frames().size(), 2u);
  feed(stream, 4);
  EXPECT_EQ(frames().size(), 2u);
  screen().frameDone();
  feed(stream, 5);
  EXPECT_EQ(frames().size(), 3u);
  screen().frameDone();
  screen().frameDone();  // no frame outstanding: only leaves busy false
  feed(stream, 6);
  EXPECT_EQ(frames().size(), 4u);
}

// A frame captured before the stream reported started still counts: the start does not
// let a second one out unacknowledged.
TEST_F(ScreenTest, FramesBeforeCaptureReportsStartedArePacedToo) {
  screen().start();
  answerContent(oneDisplay());
  auto& stream = *fake.capture.streams.back();
  feed(stream, 1);
  stream.startDone(true);
  fake.mainQueue.runPending();
  feed(stream, 2);
  EXPECT_EQ(frames().size(), 1u);
  screen().frameDone();
  feed(stream, 3);
  EXPECT_EQ(frames().size(), 2u);
}

// Frames still queued from a stream that was stopped, or replaced by the next share, never
// reach the page, and do not hold back the new stream's pace.
TEST_F(ScreenTest, FramesOfAnEndedStreamAreNeverDelivered) {
  auto& first = share();
  auto gate = holdFrames();
  std::vector<unsigned char> pixels(32, 1);
  first.feed({true, pixels.data(), 4, 2, 16});
  screen().stop();
  gate->set_value();
  settle();
  EXPECT_TRUE(frames().empty());

  auto& second = share();
  gate = holdFrames();
  second.feed({true, pixels.data(), 4, 2, 16});
  screen().stop();
  auto& third = share();
  pixels.assign(32, 3);
  third.feed({true, pixels.data(), 4, 2, 16});
  gate->set_value();
  settle();
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_EQ(base64::decode(frames()[0]), (std::vector<unsigned char>{0xFF, 0xD8, 3, 4}));
  feed(third, 4);
  EXPECT_EQ(frames().size(), 1u);
}

// Page events reach the page in the order they were sent, frames among them.
TEST_F(ScreenTest, FramesKeepTheirPlaceAmongOtherPageEvents) {
  auto& stream = share();
  tab->js("before()");
  std::vector<unsigned char> pixels(32, 1);
  stream.feed({true, pixels.data(), 4, 2, 16});
  std::promise<void> encoded;
  screen().frameQueue().post([&] { encoded.set_value(); });
  encoded.get_future().wait();
  tab->js("after()");
  fake.mainQueue.runPending();
  EXPECT_EQ(scripts(), (std::vector<std::string>{stateTrue, "before()", "after()"}));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].afterScripts, 2u);
}

// A change dropped while the page had not acknowledged is captured anew once it does; an
// acknowledgement with nothing missed asks for nothing.
TEST_F(ScreenTest, AcknowledgementAfterADroppedFrameAsksForAFreshOne) {
  auto& stream = share();
  feed(stream, 1);
  screen().frameDone();
  settle();
  EXPECT_EQ(stream.refreshes, 0);
  feed(stream, 2);
  feed(stream, 3);
  EXPECT_EQ(frames().size(), 2u);
  screen().frameDone();
  settle();
  EXPECT_EQ(stream.refreshes, 1);
  feed(stream, 4);
  EXPECT_EQ(frames().size(), 3u);
  screen().frameDone();
  settle();
  EXPECT_EQ(stream.refreshes, 1);

  feed(stream, 5);
  feed(stream, 6);  // dropped, then the share ends before the acknowledgement
  screen().stop();
  screen().frameDone();
  settle();
  EXPECT_EQ(stream.refreshes, 1);
}

TEST_F(ScreenTest, FramesThatCannotBeSentChangeNothing) {
  auto& stream = share();
  stream.feed({true, nullptr, 4, 2, 16});
  std::vector<unsigned char> pixels(32, 9);
  stream.feed({false, pixels.data(), 4, 2, 16});
  settle();
  fake.jpeg.fails = true;
  feed(stream, 7);
  EXPECT_TRUE(frames().empty());
  fake.jpeg.fails = false;
  feed(stream, 8);  // still not busy: the next good frame goes out at once
  EXPECT_EQ(frames().size(), 1u);
}

TEST_F(ScreenTest, NewCaptureStartsNotBusy) {
  auto& first = share();
  feed(first, 1);
  screen().stop();
  auto& second = share();
  feed(second, 2);
  EXPECT_EQ(frames().size(), 2u);
}

TEST_F(ScreenTest, BridgeCommandsReachTheScreen) {
  Bridge& bridge = tab->bridge();
  EXPECT_EQ(bridge.handle(R"(["shareSize", []])"), R"(["0,0"])");
  EXPECT_EQ(bridge.handle(R"(["startShare", []])"), "[null]");
  answerContent(oneDisplay());
  fake.capture.streams.back()->startDone(true);
  fake.mainQueue.runPending();
  EXPECT_TRUE(screen().running());
  EXPECT_EQ(bridge.handle(R"(["shareSize", []])"), R"(["1920,1080"])");
  EXPECT_EQ(bridge.handle(R"(["shareFrameDone", []])"), "[null]");
  EXPECT_EQ(bridge.handle(R"(["stopShare", []])"), "[null]");
  EXPECT_FALSE(screen().running());
  EXPECT_EQ(bridge.handle(R"(["stopShare", []])"), "[null]");
}

// Closing the tab mid-share stops the stream and drops what is still on its way.
TEST_F(ScreenTest, TabGoneMidShareStopsCleanly) {
  auto& stream = share();
  std::vector<unsigned char> pixels(32, 1);
  stream.feed({true, pixels.data(), 4, 2, 16});
  tab.reset();
  fake.mainQueue.runPending();
  SUCCEED();
}

}  // namespace
}  // namespace velto

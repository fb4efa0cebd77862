#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "capture_contract.h"
#include "capture_support.h"
#include "fake_platform.h"
#include "platform/linux/wayland/portal/portal_screen_capture.h"
#include "portal_mock.h"
#include "screen/serial_queue.h"

// The portal display capture against a ScreenCast portal stand-in and a real PipeWire
// daemon with GStreamer sources, as tests/integration/screencast.sh sets them up.
namespace velto::testing {
namespace {

class PortalCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nodes = sourceNodes();
    ASSERT_EQ(nodes.size(), 5u) << "run under tests/integration/screencast.sh";
    setStartResponse(0);
    setRemoteDesktop(0, 1);
    setStream(nodes["BGRx"]);
  }

  std::optional<ShareableContent> content() {
    std::mutex lock;
    std::condition_variable answered;
    std::optional<std::optional<ShareableContent>> answer;
    capture.getShareableContent([&](std::optional<ShareableContent> c) {
      const std::lock_guard hold(lock);
      answer = std::move(c);
      answered.notify_all();
    });
    std::unique_lock hold(lock);
    EXPECT_TRUE(
        answered.wait_for(hold, std::chrono::seconds(10), [&] { return answer.has_value(); }));
    main.runPending();
    return answer ? *answer : std::nullopt;
  }

  // A started stream of the granted monitor, scaled to 640×360; null when it did not start.
  std::unique_ptr<CaptureStream> startStream(std::function<void()> ended = {}) {
    const auto granted = content();
    EXPECT_TRUE(granted && granted->displays.size() == 1);
    if (!granted || granted->displays.empty()) return nullptr;
    StreamConfiguration configuration{640, 360, 1.0 / 8, 3, true};
    auto stream = capture.makeStream(granted->displays.front(), configuration, std::move(ended));
    EXPECT_TRUE(stream && stream->addOutput(frames.output(), queue));
    if (!stream) return nullptr;
    std::atomic<int> started{-1};
    stream->startCapture([&](bool ok) { started = ok; });
    EXPECT_TRUE(waitUntil([&] { return started.load() >= 0; }));
    if (started.load() != 1) return nullptr;
    return stream;
  }

  std::map<std::string, std::uint32_t> nodes;
  fakes::FakeDefaults defaults;
  fakes::FakeMainQueue main;
  native::PortalSessionSlot sessions;
  native::PortalScreenCapture capture{defaults, main, sessions};
  SerialQueue queue{"velto.screen"};
  FrameLog frames;
};

// The capture contract through the stand-in portal, whose monitor is a test source of one
// solid colour.
class PortalMockCapture : public PortalCaptureTest {
 protected:
  static const char* gap(CaptureCase which) {
    return which == CaptureCase::change ? "the stand-in's sources show one solid colour" : nullptr;
  }

  ScreenCapture& capture() { return PortalCaptureTest::capture; }
  Painted painted() { return {0.5, 0.5, sourceColour()}; }
  void repaint() {}
  // The sources send frames all the time.
  void keepChanging() {}
  bool granted(const std::function<bool()>& answered) { return waitUntil(answered, 30); }
  bool wait(const std::function<bool()>& done, double seconds) { return waitUntil(done, seconds); }
  void endSource() {
    if (GVariant* reply = callMock("CloseSessions", nullptr)) g_variant_unref(reply);
  }
  // A test source sends a second consumer no buffer at all: each stream has one of its own.
  void freshSource() {
    static const char* const formats[] = {"BGRx", "BGRA", "RGBx", "RGBA"};
    ASSERT_LT(streams, std::size(formats)) << "more streams than sources";
    setStream(nodes[formats[streams++]]);
  }

  std::size_t streams = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(PortalMock, CaptureContract, PortalMockCapture);

TEST_F(PortalCaptureTest, AsksForOneMonitorWithTheCursorAndKeepsTheGrant) {
  const auto first = content();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->displays.size(), 1u);
  const ScreenDisplay& display = first->displays.front();
  EXPECT_EQ(display.identifier, nodes["BGRx"]);
  EXPECT_EQ(first->mainDisplay, display.identifier);
  EXPECT_EQ(display.width, 1280);
  EXPECT_EQ(display.height, 720);
  const std::map<std::string, std::string> asked{{"types", "uint32 1"},
                                                 {"multiple", "false"},
                                                 {"cursor_mode", "uint32 2"},
                                                 {"persist_mode", "uint32 2"}};
  EXPECT_EQ(lastSelection(), asked);
  EXPECT_EQ(defaults.values[native::PortalScreenCapture::restoreTokenKey], "token-1");

  // The next share restores the grant, and keeps the token that restoring gave.
  ASSERT_TRUE(content());
  EXPECT_EQ(lastSelection()["restore_token"], "'token-1'");
  EXPECT_EQ(defaults.values[native::PortalScreenCapture::restoreTokenKey], "token-2");
}

TEST_F(PortalCaptureTest, FramesOfEveryTakenFormatArriveScaledAsBgra) {
  for (const char* format : {"BGRx", "RGBx", "RGBA"}) {
    SCOPED_TRACE(format);
    setStream(nodes[format]);
    FrameLog log;
    const auto granted = content();
    ASSERT_TRUE(granted);
    auto stream = capture.makeStream(granted->displays.front(), {640, 360, 1.0 / 8, 3, true}, {});
    ASSERT_TRUE(stream && stream->addOutput(log.output(), queue));
    std::atomic<int> started{-1};
    stream->startCapture([&](bool ok) { started = ok; });
    ASSERT_TRUE(waitUntil([&] { return started.load() >= 0; }));
    ASSERT_EQ(started.load(), 1);
    ASSERT_TRUE(log.waitFor(1));
    const Picture picture = log.last();
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 360);
    EXPECT_TRUE(near(picture.rgb(320, 180), sourceColour(), 8))
        << std::hex << picture.rgb(320, 180);
    EXPECT_NE(log.thread(), std::this_thread::get_id());
    stream->stopCapture();
  }
}

TEST_F(PortalCaptureTest, NoGrantWhenTheUserCancelsOrNoPortalAnswers) {
  ASSERT_TRUE(content());
  EXPECT_TRUE(capture.grantKept(native::PortalSession::Kind::screenCast));
  // A refused start spends the token it was given: the next share asks again.
  setStartResponse(1);
  EXPECT_FALSE(content());
  EXPECT_FALSE(
      capture.makeStream({nodes["BGRx"], 0, 0, 1280, 720}, {640, 360, 1.0 / 8, 3, true}, {}));
  EXPECT_EQ(defaults.values[native::PortalScreenCapture::restoreTokenKey], "");
  EXPECT_FALSE(capture.grantKept(native::PortalSession::Kind::screenCast));

  setStartResponse(0);
  const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  g_setenv("DBUS_SESSION_BUS_ADDRESS", std::getenv("VELTO_TEST_EMPTY_BUS"), TRUE);
  EXPECT_FALSE(content());
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), TRUE);
}

// The warnings logged so far, recorded beside the default log writer's output.
std::vector<std::string>& warnings() {
  static std::vector<std::string> logged;
  return logged;
}
std::mutex warningsLock;

GLogWriterOutput recordWarning(GLogLevelFlags level, const GLogField* fields, gsize count,
                               gpointer data) {
  for (gsize i = 0; i < count && (level & G_LOG_LEVEL_WARNING); ++i)
    if (std::string(fields[i].key) == "MESSAGE") {
      const std::lock_guard hold(warningsLock);
      warnings().emplace_back(static_cast<const char*>(fields[i].value));
    }
  return g_log_writer_default(level, fields, count, data);
}

// A backend that fails (the wlroots one without a GPU, for one) is warned of with the call, so
// a user who reports it shows where to look; a user's no is not.
TEST_F(PortalCaptureTest, ABackendThatFailsIsWarnedOf) {
  g_log_set_writer_func(recordWarning, nullptr, nullptr);
  const auto failedStart = [] {
    const std::lock_guard hold(warningsLock);
    return std::count_if(warnings().begin(), warnings().end(), [](const std::string& warning) {
      return warning.find("ScreenCast.Start failed in the desktop's portal backend") !=
             std::string::npos;
    });
  };
  setStartResponse(1);
  EXPECT_FALSE(content());
  EXPECT_EQ(failedStart(), 0);
  setStartResponse(2);
  EXPECT_FALSE(content());
  EXPECT_EQ(failedStart(), 1);
}

bool portalRunsOn(const char* address) {
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.portal.Desktop"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply, "(b)", &owned);
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  return owned;
}

// A desktop session starts its portal on demand, so none runs until an application asks:
// the first share asks it into being.
TEST_F(PortalCaptureTest, TheFirstShareStartsAPortalThatIsNotRunningYet) {
  const char* starting = std::getenv("VELTO_TEST_STARTING_BUS");
  ASSERT_TRUE(starting);
  ASSERT_FALSE(portalRunsOn(starting));
  const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  g_setenv("DBUS_SESSION_BUS_ADDRESS", starting, TRUE);
  content();
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), TRUE);
  EXPECT_TRUE(portalRunsOn(starting));
}

// Asking without sharing shows the dialog even where a token would skip it, keeps the token
// the answer gives, and ends the session at once.
TEST_F(PortalCaptureTest, AskingWithoutSharingShowsTheDialogAndKeepsItsGrant) {
  ASSERT_TRUE(content());
  const std::uint32_t before = starts();
  capture.askWithoutSharing();
  ASSERT_TRUE(waitUntil([&] { return !capture.askingWithoutSharing(); }));
  main.runPending();
  EXPECT_EQ(starts(), before + 1);
  EXPECT_EQ(lastSelection().count("restore_token"), 0u);
  EXPECT_EQ(defaults.values[native::PortalScreenCapture::restoreTokenKey],
            "token-" + std::to_string(before + 1));
  EXPECT_TRUE(capture.grantKept(native::PortalSession::Kind::screenCast));

  setStartResponse(1);
  capture.askWithoutSharing();
  ASSERT_TRUE(waitUntil([&] { return !capture.askingWithoutSharing(); }));
  main.runPending();
  EXPECT_FALSE(capture.grantKept(native::PortalSession::Kind::screenCast));
}

// The user never answers the first dialog; the page asks again meanwhile.
TEST_F(PortalCaptureTest, AGrantStillAwaitedIsGivenUpForTheNextRequest) {
  constexpr std::uint32_t noAnswer = 99;
  setStartResponse(noAnswer);
  std::atomic<int> firstAnswer{-1};
  const std::uint32_t before = starts();
  capture.getShareableContent(
      [&](std::optional<ShareableContent> c) { firstAnswer = c.has_value(); });
  ASSERT_TRUE(waitUntil([&] { return starts() > before; }));
  setStartResponse(0);
  EXPECT_TRUE(content());
  EXPECT_EQ(firstAnswer.load(), 0);
}

TEST_F(PortalCaptureTest, StreamsThatCannotDeliverDoNotStart) {
  for (const std::uint32_t node : {nodes["I420"], 100000u}) {
    SCOPED_TRACE(node);
    setStream(node);
    EXPECT_FALSE(startStream());
  }
}

}  // namespace
}  // namespace velto::testing

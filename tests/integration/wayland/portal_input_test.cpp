#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "capture_support.h"
#include "fake_platform.h"
#include "input/remote_input.h"
#include "input_contract.h"
#include "platform/linux/wayland/portal/portal_input_events.h"
#include "platform/linux/wayland/portal/portal_screen_capture.h"
#include "portal_mock.h"
#include "screen/serial_queue.h"

// Remote input through the RemoteDesktop portal, against the portal stand-in of
// tests/integration/screencast.sh: the page's commands as the exact calls the portal gets.
namespace velto::testing {
namespace {

using Calls = std::vector<std::string>;
using Session = native::PortalSession;

constexpr std::uint32_t keyboardAndPointer = Session::keyboard | Session::pointer;

std::string motion(double x, double y) {
  return "NotifyPointerMotionAbsolute " + std::to_string(sourceNodes()["BGRx"]) + " " +
         std::to_string(x).substr(0, std::to_string(x).find('.') + 2) + " " +
         std::to_string(y).substr(0, std::to_string(y).find('.') + 2);
}
std::string button(int code, bool down) {
  return "NotifyPointerButton " + std::to_string(code) + (down ? " 1" : " 0");
}
std::string wheel(int axis, int steps) {
  return "NotifyPointerAxisDiscrete " + std::to_string(axis) + " " + std::to_string(steps);
}
std::string key(unsigned long keysym, bool down) {
  return "NotifyKeyboardKeysym " + std::to_string(keysym) + (down ? " 1" : " 0");
}
Calls typed(std::initializer_list<unsigned long> keysyms) {
  Calls calls;
  for (const unsigned long keysym : keysyms) {
    calls.push_back(key(keysym, true));
    calls.push_back(key(keysym, false));
  }
  return calls;
}
constexpr int left = 0x110, right = 0x111, middle = 0x112;

class PortalInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sourceNodes().size(), 5u) << "run under tests/integration/screencast.sh";
    setStartResponse(0);
    setStream(sourceNodes()["BGRx"]);
    setRemoteDesktop(keyboardAndPointer, 1);
    setGrantedDevices(keyboardAndPointer);
    fake.device.trusted = true;
    sessionCalls();
    notifyCalls();
  }

  std::shared_ptr<Session> grant() {
    std::shared_ptr<Session> session = Session::open({}, nullptr);
    EXPECT_TRUE(session);
    if (session) sessions.hold(session);
    return session;
  }

  // Every call the host made has been answered; what the portal got since the last look.
  Calls settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!input.idle() && std::chrono::steady_clock::now() < deadline)
      if (!g_main_context_iteration(nullptr, FALSE))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(input.idle());
    return notifyCalls();
  }

  Calls after(std::initializer_list<const char*> commands, Size frame = {1280, 720}) {
    for (const char* command : commands) remote.apply(command, frame);
    return settle();
  }

  fakes::FakePlatform fake;
  native::PortalSessionSlot sessions;
  native::PortalScreenCapture screen{fake.defaults, fake.mainQueue, sessions,
                                     native::PortalSession::Kind::remoteDesktop};
  native::PortalInputEvents input{sessions, screen};
  Platform platform{fake.mainQueue, fake.application, fake.windowing, fake.clipboard,
                    fake.bundle,    fake.defaults,    fake.device,    fake.workspace,
                    fake.files,     fake.secrets,     fake.http,      fake.capture,
                    fake.jpeg,      fake.clock,       input,          fake.power};
  RemoteInput remote{platform};
};

// The input contract's pointer cases through the stand-in portal, read off the calls it got:
// frames of the stream's size, so that frame pixels are stream pixels.
class PortalMockInput : public PortalInputTest {
 protected:
  static constexpr bool typesOffTheLayout = true;
  static constexpr double tolerance = 0.1;
  static const char* gap(InputCase which) {
    switch (which) {
      case InputCase::moves:
      case InputCase::presses:
      case InputCase::drags:
      case InputCase::wheel:
      case InputCase::grant:
        return nullptr;
      default:
        return "the stand-in gets keysyms, not characters: PortalInputTest checks the key calls "
               "one by one";
    }
  }

  void SetUp() override {
    PortalInputTest::SetUp();
    ASSERT_TRUE(grant());
  }
  void send(const std::string& command) { remote.apply(command, {1280, 720}); }
  void release() { remote.release(); }
  void revoke() { sessions.letGo(sessions.current().get()); }
  Rect area() { return {0, 0, 1280, 720}; }
  Point wheelPoint() { return {640, 360}; }
  std::optional<Point> pointer() {
    std::optional<Point> last;
    for (const auto& call : calls()) {
      std::istringstream words(call);
      std::string name, node;
      Point at;
      if (words >> name >> node >> at.x >> at.y && name == "NotifyPointerMotionAbsolute") last = at;
    }
    return last;
  }
  // Where the pointer was at each button call.
  std::vector<Press> presses() {
    std::vector<Press> presses;
    Point at;
    for (const auto& call : calls()) {
      std::istringstream words(call);
      std::string name, node;
      if (call.rfind("NotifyPointerMotionAbsolute", 0) == 0) words >> name >> node >> at.x >> at.y;
      int code = 0, state = 0;
      if (words >> name >> code >> state && name == "NotifyPointerButton")
        presses.push_back({code == right ? 2 : code == middle ? 3 : 1, state == 1, at});
    }
    return presses;
  }
  Steps scrolled() {
    Steps steps;
    for (const auto& call : calls()) {
      std::istringstream words(call);
      std::string name;
      int axis = 0, count = 0;
      if (words >> name >> axis >> count && name == "NotifyPointerAxisDiscrete")
        (axis == 0 ? steps.down : steps.right) += count;
    }
    return steps;
  }
  std::string text() { return ""; }
  void clear() {
    settle();
    seen.clear();
  }

 private:
  // Every call since clear().
  const Calls& calls() {
    const Calls more = notifyCalls();
    seen.insert(seen.end(), more.begin(), more.end());
    return seen;
  }

  Calls seen;
};

INSTANTIATE_TYPED_TEST_SUITE_P(PortalMock, InputContract, PortalMockInput);

TEST_F(PortalInputTest, OneDialogGrantsTheScreenAndTheInputWhereThePortalOffersBoth) {
  struct Case {
    std::uint32_t types;
    std::uint32_t version;
    Calls calls;
    Session::Kind kind;
  };
  const Calls remoteDesktop{"RemoteDesktop.CreateSession", "RemoteDesktop.SelectDevices",
                            "ScreenCast.SelectSources", "RemoteDesktop.Start"};
  const Calls screenCast{"ScreenCast.CreateSession", "ScreenCast.SelectSources",
                         "ScreenCast.Start"};
  const Case cases[] = {
      {keyboardAndPointer, 1, remoteDesktop, Session::Kind::remoteDesktop},
      {keyboardAndPointer | 4, 2, remoteDesktop, Session::Kind::remoteDesktop},
      {Session::keyboard, 1, screenCast, Session::Kind::screenCast},
      {0, 1, screenCast, Session::Kind::screenCast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "types " << c.types << " version " << c.version);
    setRemoteDesktop(c.types, c.version);
    const auto session = Session::open({}, nullptr);
    ASSERT_TRUE(session);
    EXPECT_EQ(sessionCalls(), c.calls);
    EXPECT_EQ(session->kind(), c.kind);
    EXPECT_EQ(session->stream().width, 1280);
    if (c.kind == Session::Kind::screenCast) continue;
    EXPECT_EQ(session->devices(), keyboardAndPointer);
    // The sources are not what the grant is remembered by in a RemoteDesktop session.
    EXPECT_EQ(lastSelection().count("persist_mode"), 0u);
    std::map<std::string, std::string> devices{{"types", "uint32 3"}};
    if (c.version >= 2) devices["persist_mode"] = "uint32 2";
    EXPECT_EQ(lastSelection("SelectedDevices"), devices);
  }
}

TEST_F(PortalInputTest, ARemoteDesktopGrantIsKeptOnlyWhereThePortalGivesTokens) {
  native::PortalScreenCapture capture{fake.defaults, fake.mainQueue, sessions};
  const auto share = [&] {
    std::atomic<int> answer{-1};
    capture.getShareableContent([&](std::optional<ShareableContent> c) { answer = c.has_value(); });
    EXPECT_TRUE(waitUntil([&] { return answer.load() >= 0; }));
    fake.mainQueue.runPending();
    return answer.load() == 1;
  };
  const auto kept = [&] { return capture.grantKept(Session::Kind::remoteDesktop); };
  ASSERT_TRUE(share());
  EXPECT_FALSE(kept());

  setRemoteDesktop(keyboardAndPointer, 2);
  ASSERT_TRUE(share());
  EXPECT_TRUE(kept());
  const std::string token =
      fake.defaults.values[native::PortalScreenCapture::remoteRestoreTokenKey];
  ASSERT_TRUE(share());
  EXPECT_EQ(lastSelection("SelectedDevices")["restore_token"], "'" + token + "'");

  setStartResponse(1);
  EXPECT_FALSE(share());
  EXPECT_FALSE(kept());
}

TEST_F(PortalInputTest, PointerCommandsMoveAndPressInStreamCoordinates) {
  ASSERT_TRUE(grant());
  struct Case {
    std::vector<const char*> commands;
    Calls calls;
  };
  const Case cases[] = {
      {{R"({"t":"move","x":100,"y":200})"}, {motion(100, 200)}},
      {{R"({"t":"click","px":10,"py":20})"},
       {motion(10, 20), button(left, true), motion(10, 20), button(left, false)}},
      {{R"({"t":"click","btn":2,"px":5,"py":6})"},
       {motion(5, 6), button(right, true), motion(5, 6), button(right, false)}},
      {{R"({"t":"down","btn":3,"px":7,"py":8})", R"({"t":"up","btn":3,"px":7,"py":8})"},
       {motion(7, 8), button(middle, true), motion(7, 8), button(middle, false)}},
      // A drag holds the button through the moves; the release goes where the pointer is.
      {{R"({"t":"down","px":1,"py":1})", R"({"t":"move","x":50,"y":60})", R"({"t":"up"})"},
       {motion(1, 1), button(left, true), motion(50, 60), motion(50, 60), button(left, false)}},
      {{R"({"t":"move","x":5000,"y":-3})"}, {motion(1279, 0)}},
      {{R"({"t":"wheel","px":3,"py":4,"dy":1})"}, {motion(3, 4), wheel(0, 1)}},
      {{R"({"t":"wheel","px":3,"py":4,"dy":-2,"dx":1})"},
       {motion(3, 4), wheel(0, -1), wheel(0, -1), wheel(1, 1)}},
      // A second press of a held button has nothing to add, a release of none nothing to end.
      {{R"({"t":"down","px":2,"py":2})", R"({"t":"down","px":2,"py":2})", R"({"t":"up"})",
        R"({"t":"up"})"},
       {motion(2, 2), button(left, true), motion(2, 2), motion(2, 2), button(left, false),
        motion(2, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands.front());
    for (const char* command : c.commands) remote.apply(command, {1280, 720});
    EXPECT_EQ(settle(), c.calls);
  }
  // The viewer's frames may be smaller than the stream.
  EXPECT_EQ(after({R"({"t":"move","x":100,"y":50})"}, {640, 360}), Calls{motion(200, 100)});
  EXPECT_EQ(input.mainDisplayBounds().width, 1280);
}

TEST_F(PortalInputTest, KeysAndTextGoOutAsKeysyms) {
  ASSERT_TRUE(grant());
  struct Case {
    std::vector<const char*> commands;
    Calls calls;
  };
  constexpr unsigned long shift = 0xffe1, control = 0xffe3, keyA = 0x61, returnKey = 0xff0d;
  const Case cases[] = {
      {{R"({"t":"keydown","code":65})", R"({"t":"keyup","code":65})"},
       {key(keyA, true), key(keyA, false)}},
      // The viewer's Control is this desktop's Control.
      {{R"({"t":"keydown","code":17})", R"({"t":"keydown","code":67})",
        R"({"t":"keyup","code":67})", R"({"t":"keyup","code":17})"},
       {key(control, true), key(0x63, true), key(0x63, false), key(control, false)}},
      // A repeat is a release and a press; a held modifier repeats nothing.
      {{R"({"t":"keydown","code":16})", R"({"t":"keydown","code":16})",
        R"({"t":"keydown","code":65})", R"({"t":"keydown","code":65})",
        R"({"t":"keyup","code":65})", R"({"t":"keyup","code":16})"},
       {key(shift, true), key(keyA, true), key(keyA, false), key(keyA, true), key(keyA, false),
        key(shift, false)}},
      // A keypad digit goes out as the digit, which no lock or Shift turns into another key.
      {{R"({"t":"keydown","code":96})", R"({"t":"keyup","code":96})"},
       {key(0x30, true), key(0x30, false)}},
      {{R"({"t":"keyup","code":65})", R"({"t":"keydown","code":99999})"}, {}},
      // Latin-1 characters have keysyms of their own; the others Unicode keysyms.
      {{R"({"t":"text","s":"aÄ€日本\r\n"})"},
       typed({keyA, 0xc4, 0x10020ac, 0x10065e5, 0x100672c, returnKey})},
      {{R"({"t":"text","s":"x\ny\tz😀"})"}, typed({0x78, returnKey, 0x79, 0xff09, 0x7a, 0x101f600})},
      // Text is typed as written: what the viewer holds is let go for it, then held again.
      {{R"({"t":"keydown","code":16})", R"({"t":"keydown","code":17})", R"({"t":"text","s":"a1"})",
        R"({"t":"keyup","code":17})", R"({"t":"keyup","code":16})"},
       {key(shift, true), key(control, true), key(shift, false), key(control, false),
        key(keyA, true), key(keyA, false), key(0x31, true), key(0x31, false), key(shift, true),
        key(control, true), key(control, false), key(shift, false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands.front());
    for (const char* command : c.commands) remote.apply(command, {1280, 720});
    EXPECT_EQ(settle(), c.calls);
  }
}

TEST_F(PortalInputTest, TheStopCutsWhatWaitsAndLetsGoOfWhatIsHeld) {
  ASSERT_TRUE(grant());
  EXPECT_EQ(after({R"({"t":"keydown","code":16})", R"({"t":"keydown","code":65})",
                   R"({"t":"down","btn":2,"px":9,"py":9})"})
                .size(),
            4u);
  remote.release();
  // The viewer's own releases that follow find nothing held; its button's moves the pointer
  // where it is.
  EXPECT_EQ(settle(),
            (Calls{key(0x61, false), key(0xffe1, false), button(right, false), motion(9, 9)}));

  // A long text is cut where the stop finds it; what comes next goes out, after it.
  const std::string text = R"({"t":"text","s":")" + std::string(5000, 'q') + R"("})";
  remote.apply(text, {1280, 720});
  remote.release();
  remote.apply(R"({"t":"keydown","code":66})", {1280, 720});
  const Calls calls = settle();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), key(0x62, true));
  EXPECT_LE(calls.size() - 1, native::PortalInputEvents::mostInFlight + 1);
  EXPECT_EQ(after({R"({"t":"keyup","code":66})"}), Calls{key(0x62, false)});
}

TEST_F(PortalInputTest, OnlyARunningShareOfThePortalsTakesInput) {
  // No session: every event is skipped.
  EXPECT_EQ(after({R"({"t":"click","px":1,"py":1})", R"({"t":"text","s":"a"})"}), Calls{});

  native::PortalScreenCapture capture{fake.defaults, fake.mainQueue, sessions};
  std::atomic<int> answer{-1};
  std::optional<ShareableContent> content;
  capture.getShareableContent([&](std::optional<ShareableContent> c) {
    content = c;
    answer = c.has_value();
  });
  ASSERT_TRUE(waitUntil([&] { return answer.load() >= 0; }));
  ASSERT_EQ(answer.load(), 1);
  // Granted but not shared yet.
  EXPECT_EQ(after({R"({"t":"keydown","code":65})"}), Calls{});

  SerialQueue queue{"velto.screen"};
  FrameLog frames;
  auto stream = capture.makeStream(content->displays.front(), {640, 360, 1.0 / 8, 3, true}, {});
  ASSERT_TRUE(stream && stream->addOutput(frames.output(), queue));
  std::atomic<int> started{-1};
  stream->startCapture([&](bool ok) { started = ok; });
  ASSERT_TRUE(waitUntil([&] { return started.load() >= 0; }));
  ASSERT_EQ(started.load(), 1);
  EXPECT_EQ(after({R"({"t":"keydown","code":65})", R"({"t":"down","px":3,"py":3})"}),
            (Calls{key(0x61, true), motion(3, 3), button(left, true)}));

  // The stop lets go in the session before it ends; later input has nowhere to go.
  stream->stopCapture();
  EXPECT_EQ(settle(), (Calls{key(0x61, false), button(left, false)}));
  EXPECT_FALSE(sessions.current());
  EXPECT_EQ(after({R"({"t":"keydown","code":66})"}), Calls{});
}

// The dialog lets the user allow the screen without some or all of the devices.
// Input is allowed unless the running share's grant kept the pointer back.
TEST_F(PortalInputTest, InputIsAllowedUnlessTheRunningShareKeptThePointerBack) {
  EXPECT_TRUE(input.inputAllowed());
  struct Case {
    std::uint32_t devices;
    bool allowed;
  };
  for (const Case c : {Case{keyboardAndPointer, true}, Case{Session::keyboard, false},
                       Case{Session::pointer, true}}) {
    setGrantedDevices(c.devices);
    const auto session = grant();
    ASSERT_TRUE(session);
    EXPECT_EQ(input.inputAllowed(), c.allowed) << "devices " << c.devices;
    sessions.letGo(session.get());
    EXPECT_TRUE(input.inputAllowed()) << "after the share of devices " << c.devices;
  }
}

// The portal grants input only with the screen: asking for input shows the share's dialog,
// whose grant lets the next share start without it.
TEST_F(PortalInputTest, AskingForInputAsksForTheShareThatGrantsIt) {
  setRemoteDesktop(keyboardAndPointer, 2);
  EXPECT_FALSE(screen.screenAllowed());
  input.askForInput();
  ASSERT_TRUE(waitUntil([&] { return !screen.askingWithoutSharing(); }));
  fake.mainQueue.runPending();
  const Calls calls = sessionCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RemoteDesktop.Start"), calls.end());
  EXPECT_TRUE(screen.screenAllowed());
}

TEST_F(PortalInputTest, DevicesTheUserKeptBackTakeNothing) {
  setGrantedDevices(Session::keyboard);
  ASSERT_TRUE(grant());
  EXPECT_EQ(after({R"({"t":"click","px":1,"py":1})", R"({"t":"wheel","dy":1})",
                   R"({"t":"text","s":"a"})"}),
            typed({0x61}));
}

}  // namespace
}  // namespace velto::testing

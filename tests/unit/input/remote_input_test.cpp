/*
 * Feeds JSON commands from a remote viewer to RemoteInput and checks which mouse, key, scroll and
 * power actions reach a fake platform. Commands give positions in pixels of the frame the viewer
 * sees, so the frame size goes in with them and the result is in display points. The fake keeps
 * the events in lists and their sequence in `order`, one letter a step: m mouse, k key, s scroll,
 * x for dropping what still waits. RemoteInput remembers held keys, buttons and modifier flags
 * between commands, so the sequence within a test matters. The last two tests go through Bridge,
 * where a running screen share decides whether input is acted on.
 */
#include "input/remote_input.h"

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "fake_platform.h"

namespace velto {
namespace {

using T = MouseEventType;

class RemoteInputTest : public ::testing::Test {
 protected:
  // Trust is set after `input` has been built, which is enough because it is looked at when a
  // command is applied.
  RemoteInputTest() { fake.device.trusted = true; }
  void apply(const std::string& command, Size frame = {1920, 1080}) { input.apply(command, frame); }
  void after(double seconds) { fake.clock.seconds = fake.clock.seconds + seconds; }
  // Needs at least one recorded mouse event, as back() on an empty vector is undefined. After an
  // ignored command it still returns the event before it.
  const MouseEvent& lastMouse() { return fake.input.mouse.back(); }

  // Must stay declared before `input`: members are destroyed in reverse, and RemoteInput's
  // destructor still posts releases to this platform.
  fakes::FakePlatform fake;
  RemoteInput input{fake.platform};
};

// The display is 2560x1440 here, so a frame pixel is 4/3 points: 960 gives 1280, while 1920 gives
// 2560 and is held to 2559, the last point inside. Fractions are cut before scaling (1.9 counts as
// 1) and true counts as 1. If either coordinate is missing or not a number, both are dropped and
// the pointer's own place, 100,200, is used.
TEST_F(RemoteInputTest, MapsFramePixelsToDisplayPointsWithClamps) {
  const struct {
    const char* command;
    double x, y;
  } cases[] = {
      {R"({"t":"down","px":960,"py":540})", 1280, 720},
      {R"({"t":"down","px":1920,"py":1080})", 2559, 1439},
      {R"({"t":"down","px":-5,"py":99999})", 0, 1439},
      {R"({"t":"down","px":1.9,"py":0.5})", 1 * 2560.0 / 1920, 0},
      {R"({"t":"down","px":true,"py":false})", 2560.0 / 1920, 0},
      {R"({"t":"down","px":1e300,"py":-1e300})", 2559, 0},
      {R"({"t":"down"})", 100, 200},
      {R"({"t":"down","px":5})", 100, 200},
      {R"({"t":"down","px":"5","py":5})", 100, 200},
      {R"({"t":"down","px":null,"py":5})", 100, 200},
  };
  for (const auto& c : cases) {
    apply(c.command);
    EXPECT_DOUBLE_EQ(lastMouse().location.x, c.x) << c.command;
    EXPECT_DOUBLE_EQ(lastMouse().location.y, c.y) << c.command;
  }
}

TEST_F(RemoteInputTest, DisplayOffsetIsAdded) {
  fake.input.bounds = {100, 50, 1920, 1080};
  // A move names its position x and y, not px and py. Clamping comes before the offset: 1080 is
  // held to 1079, then 50 is added, giving 1129.
  apply(R"({"t":"move","x":0,"y":1080})");
  EXPECT_DOUBLE_EQ(lastMouse().location.x, 100);
  EXPECT_DOUBLE_EQ(lastMouse().location.y, 50 + 1079);
}

TEST_F(RemoteInputTest, IgnoresWhatIsNotACommand) {
  // Names are case-sensitive, and a move lacking a coordinate is dropped, whereas a press falls
  // back to the pointer. Key codes must be numbers found in the table, so 255 and the huge 1e30
  // post nothing.
  for (const char* command :
       {"", "not json", "[1,2]", R"("move")", R"({"x":1,"y":2})", R"({"t":5})",
        R"({"t":"Move","x":1,"y":2})", R"({"t":"move","x":5})", R"({"t":"teleport"})",
        R"({"t":"keydown"})", R"({"t":"keydown","code":"65"})", R"({"t":"keydown","code":255})",
        R"({"t":"keyup","code":1e30})", R"({"t":"move","x":1,"y":2)"})
    apply(command);
  // A frame with a zero side has no scale to map by, so even a valid click must post nothing; one
  // zero side is enough.
  apply(R"({"t":"click","px":1,"py":1})", {0, 0});
  apply(R"({"t":"click","px":1,"py":1})", {1920, 0});
  EXPECT_TRUE(fake.input.order.empty()) << fake.input.order;
}

TEST_F(RemoteInputTest, NothingWithoutTrust) {
  fake.device.trusted = false;
  apply(R"({"t":"click","px":1,"py":1})");
  apply(R"({"t":"power","action":"lock"})");
  EXPECT_TRUE(fake.input.order.empty());
  EXPECT_TRUE(fake.power.actions.empty());
}

TEST_F(RemoteInputTest, ClickCountsFollowTimeAndDistance) {
  // A click posts a press and a release, the last two events in the list, and both must carry the
  // same count.
  const auto clickAt = [&](int px) {
    apply(R"({"t":"click","btn":1,"px":)" + std::to_string(px) + R"(,"py":100})");
    const auto& events = fake.input.mouse;
    EXPECT_EQ(events[events.size() - 2].clickState, events.back().clickState);
    return events.back().clickState;
  };
  // 1 frame pixel is 4/3 display points here.
  EXPECT_EQ(clickAt(300), 1);
  after(0.2);
  EXPECT_EQ(clickAt(302), 2);  // 2.67 points away
  after(0.2);
  EXPECT_EQ(clickAt(302), 3);
  after(0.2);
  fake.input.bounds = {0, 0, 1920, 1080};  // one pixel is one point
  EXPECT_EQ(clickAt(307), 1);              // 5.0 points away is not near
  // Exactly 0.5 s is already too late, while 0.49 s still counts. Time runs from the latest click,
  // even one that began again at 1: the last click here comes 0.99 s after the one before that and
  // still gets 2.
  after(0.5);
  EXPECT_EQ(clickAt(307), 1);  // the interval has passed, however close
  after(0.49);
  EXPECT_EQ(clickAt(307), 2);
}

// The buttons share one running count, but right and center events report 1. The left click after
// the right one therefore gets 2, and the center click after that gets 1 again.
TEST_F(RemoteInputTest, RightPressCountsOnceButRaisesTheNextLeftClick) {
  apply(R"({"t":"click","btn":2,"px":10,"py":10})");
  EXPECT_EQ(fake.input.mouse[0].type, T::rightMouseDown);
  EXPECT_EQ(fake.input.mouse[1].type, T::rightMouseUp);
  EXPECT_EQ(fake.input.mouse[0].button, MouseButton::right);
  EXPECT_EQ(fake.input.mouse[0].clickState, 1);
  after(0.1);
  apply(R"({"t":"click","btn":1,"px":10,"py":10})");
  EXPECT_EQ(lastMouse().clickState, 2);
  after(0.1);
  apply(R"({"t":"click","btn":3,"px":10,"py":10})");
  EXPECT_EQ(lastMouse().type, T::otherMouseUp);
  EXPECT_EQ(lastMouse().button, MouseButton::center);
  EXPECT_EQ(lastMouse().clickState, 1);
}

TEST_F(RemoteInputTest, MovesDragByTheHeldButton) {
  const auto moveType = [&] {
    apply(R"({"t":"move","x":10,"y":10})");
    return std::make_pair(lastMouse().type, lastMouse().button);
  };
  EXPECT_EQ(moveType(), std::make_pair(T::mouseMoved, MouseButton::left));
  apply(R"({"t":"down","btn":2})");
  EXPECT_EQ(moveType(), std::make_pair(T::rightMouseDragged, MouseButton::right));
  // The right button is still down, so this shows that left wins when both are held.
  apply(R"({"t":"down","btn":1})");
  EXPECT_EQ(moveType(), std::make_pair(T::leftMouseDragged, MouseButton::left));
  apply(R"({"t":"up","btn":1})");
  apply(R"({"t":"up","btn":2})");
  apply(R"({"t":"down","btn":3})");
  EXPECT_EQ(moveType(), std::make_pair(T::mouseMoved, MouseButton::left));
  apply(R"({"t":"up","btn":3})");
  apply(R"({"t":"down","btn":4})");  // acts as the left button but is held as 4
  EXPECT_EQ(fake.input.mouse[fake.input.mouse.size() - 1].type, T::leftMouseDown);
  EXPECT_EQ(moveType(), std::make_pair(T::mouseMoved, MouseButton::left));
  apply(R"({"t":"down","btn":"2"})");  // a string is absent: the left button
  EXPECT_EQ(lastMouse().type, T::leftMouseDown);
  // Held buttons are kept by the number the viewer sent: 4 was never released, and 1 comes from
  // the press whose "2" was a string.
  EXPECT_EQ(input.buttons, (std::set<std::int64_t>{1, 4}));
}

// Steps are multiplied by -3, so dy 1 gives -3 and dx -2 gives 6. Results too large for 32 bits
// stop at the limits instead of wrapping; the largest 64-bit dx would overflow even a 64-bit
// product.
TEST_F(RemoteInputTest, WheelMovesThenScrollsThreeLinesPerStep) {
  const struct {
    const char* command;
    std::int32_t vertical, horizontal;
  } cases[] = {
      {R"({"t":"wheel","dy":1})", -3, 0},
      {R"({"t":"wheel","dx":-2})", 0, 6},
      {R"({"t":"wheel"})", 0, 0},
      {R"({"t":"wheel","dy":1000000000000})", INT32_MIN, 0},
      {R"({"t":"wheel","dy":-1000000000000,"dx":9223372036854775807})", INT32_MAX, INT32_MIN},
      {R"({"t":"wheel","dy":-1e300})", INT32_MAX, 0},
  };
  for (const auto& c : cases) {
    fake.input.order.clear();
    apply(c.command);
    // The pointer is placed before the scroll goes out, and a wheel command with no distance still
    // posts both.
    EXPECT_EQ(fake.input.order, "ms") << c.command;
    EXPECT_EQ(fake.input.scrolls.back(), std::make_pair(c.vertical, c.horizontal)) << c.command;
  }
  apply(R"({"t":"wheel","px":960,"py":540,"dy":1})");
  EXPECT_EQ(lastMouse().type, T::mouseMoved);
  EXPECT_DOUBLE_EQ(lastMouse().location.x, 1280);
}

// The flags change before the event is posted, so a modifier's own press already carries its flag
// and its own release no longer does. Keys and clicks in between carry it too.
TEST_F(RemoteInputTest, ModifiersTravelWithKeysAndPointer) {
  apply(R"({"t":"keydown","code":17})");
  apply(R"({"t":"keydown","code":67})");
  apply(R"({"t":"keyup","code":67})");
  apply(R"({"t":"click","px":1,"py":1})");
  apply(R"({"t":"keyup","code":17})");
  const auto& keys = fake.input.keys;
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].virtualKey, 55);
  EXPECT_TRUE(keys[0].down);
  EXPECT_EQ(keys[0].flags, 0x100000u);
  EXPECT_EQ(keys[1].virtualKey, 8);
  EXPECT_EQ(keys[1].flags, 0x100000u);
  EXPECT_EQ(keys[2].virtualKey, 8);
  EXPECT_FALSE(keys[2].down);
  EXPECT_EQ(fake.input.mouse.back().flags, 0x100000u);
  EXPECT_EQ(keys[3].virtualKey, 55);
  EXPECT_EQ(keys[3].flags, 0u);
  EXPECT_EQ(input.flags, 0u);
}

TEST_F(RemoteInputTest, KeyTable) {
  // The size catches an entry added or lost that the samples below would not show.
  EXPECT_EQ(RemoteInput::codes().size(), 94u);
  const std::pair<int, std::uint16_t> samples[] = {
      {8, 51},  {13, 36},  {17, 55},  {91, 59},   {65, 0},    {90, 6},   {48, 29}, {57, 25},
      {96, 82}, {104, 91}, {105, 92}, {112, 122}, {123, 111}, {222, 39}, {110, 65}};
  for (const auto& [browser, virtualKey] : samples)
    EXPECT_EQ(RemoteInput::codes().at(browser), virtualKey) << browser;
  // Absence is tested by count, since 0 is a real virtual key: 65 maps to it.
  for (int missing : {92, 93, 124, 0, -1, 255})
    EXPECT_EQ(RemoteInput::codes().count(missing), 0u) << missing;
  apply(R"({"t":"keydown","code":91})");
  EXPECT_EQ(input.flags, 0x40000u);
  apply(R"({"t":"keydown","code":20})");  // Caps Lock is an ordinary key here
  EXPECT_EQ(fake.input.keys.back().virtualKey, 57);
  EXPECT_EQ(input.flags, 0x40000u);
  apply(R"({"t":"keydown","code":65})");
  apply(R"({"t":"keydown","code":65})");  // a repeat posts again, held once
  EXPECT_EQ(fake.input.keys.size(), 4u);
  // The set holds virtual keys, not the viewer's codes, so four presses leave three entries.
  EXPECT_EQ(input.keys, (std::set<std::uint16_t>{59, 57, 0}));
}

// Each character is posted as a press and a release with the same text. A lone line feed becomes
// key 36 without text, but "\r\n" is a single character and is typed as text. The emoji, two
// UTF-16 units, also stays in one event.
TEST_F(RemoteInputTest, TypesCharactersAsTextAndLineFeedsAsReturn) {
  apply(R"({"t":"text","s":"a\nb\r\n👋é"})");
  std::vector<std::pair<std::uint16_t, std::u16string>> typed;
  for (const auto& key : fake.input.keys) {
    EXPECT_EQ(key.flags, 0u);
    typed.emplace_back(key.virtualKey, key.text.value_or(u"<none>"));
  }
  const std::vector<std::pair<std::uint16_t, std::u16string>> expected = {
      {0, u"a"},    {0, u"a"},    {36, u"<none>"}, {36, u"<none>"}, {0, u"b"}, {0, u"b"},
      {0, u"\r\n"}, {0, u"\r\n"}, {0, u"👋"},       {0, u"👋"},       {0, u"é"}, {0, u"é"},
  };
  EXPECT_EQ(typed, expected);
  for (std::size_t i = 0; i < fake.input.keys.size(); ++i)
    EXPECT_EQ(fake.input.keys[i].down, i % 2 == 0);
  // Typed text never counts as held, so a later release has nothing of it to let go.
  EXPECT_TRUE(input.keys.empty());
  fake.input.keys.clear();
  apply(R"({"t":"text","s":5})");
  EXPECT_TRUE(fake.input.keys.empty());
}

TEST_F(RemoteInputTest, TypesAtMost20000Characters) {
  std::string text;
  for (int i = 0; i < 20005; ++i) text += "e\u0301";  // two code points, one character
  input.apply(R"({"t":"text","s":")" + text + "\"}", {1920, 1080});
  // 20000 characters at two events each. Counting code points would stop at 10000 characters and
  // 20000 events.
  ASSERT_EQ(fake.input.keys.size(), 40000u);
  EXPECT_EQ(fake.input.keys.back().text, u"e\u0301");
}

TEST_F(RemoteInputTest, ReleaseLetsGoOfKeysThenButtons) {
  apply(R"({"t":"keydown","code":16})");
  apply(R"({"t":"down","btn":1,"px":10,"py":10})");
  fake.input.order.clear();
  fake.input.keys.clear();
  fake.input.mouse.clear();
  // Moved away from the press at 10,10 to show that the button is released where the pointer is
  // now.
  fake.input.pointer = Point{7, 8};
  input.release();
  // What waits is dropped first, so the releases go out ahead of it.
  EXPECT_EQ(fake.input.order, "xkm");
  EXPECT_EQ(fake.input.keys[0].virtualKey, 56);
  EXPECT_FALSE(fake.input.keys[0].down);
  EXPECT_EQ(fake.input.keys[0].flags, 0u);
  EXPECT_EQ(fake.input.mouse[0].type, T::leftMouseUp);
  EXPECT_DOUBLE_EQ(fake.input.mouse[0].location.x, 7);
  EXPECT_EQ(fake.input.mouse[0].flags, 0u);
  EXPECT_TRUE(input.keys.empty());
  EXPECT_TRUE(input.buttons.empty());
  EXPECT_EQ(input.flags, 0u);
  fake.input.order.clear();
  // With nothing held, a second release posts no events but still drops what waits.
  input.release();
  EXPECT_EQ(fake.input.order, "x");
}

TEST_F(RemoteInputTest, ATabGoingAwayCutsWhatWaitsAndLetsGo) {
  // Held state belongs to the object, so the fixture's idle `input` adds nothing to the recorded
  // order.
  auto doomed = std::make_unique<RemoteInput>(fake.platform);
  doomed->apply(R"({"t":"keydown","code":17})", {1920, 1080});
  doomed->apply(R"({"t":"down","btn":2,"px":10,"py":10})", {1920, 1080});
  fake.input.order.clear();
  doomed.reset();
  EXPECT_EQ(fake.input.order, "xkm");
  EXPECT_EQ(fake.input.keys.back().virtualKey, 55);
  EXPECT_FALSE(fake.input.keys.back().down);
  EXPECT_EQ(fake.input.mouse.back().type, T::rightMouseUp);
}

// Names match exactly, case included, and unknown ones are ignored. Of the nine commands four act,
// and "logoff" reaches the platform as "logout".
TEST_F(RemoteInputTest, PowerActionsByExactName) {
  for (const char* action :
       {"lock", "restart", "shutdown", "logoff", "Lock", "", "reboot", "shut down"})
    apply(std::string(R"({"t":"power","action":")") + action + "\"}");
  apply(R"({"t":"power","action":1})");
  EXPECT_EQ(fake.power.actions,
            (std::vector<std::string>{"lock", "restart", "shutdown", "logout"}));
  EXPECT_TRUE(input.keys.empty());
  EXPECT_EQ(input.flags, 0u);
}

TEST(RemoteInputBridgeTest, ActsOnlyWhileTheShareRuns) {
  fakes::FakePlatform fake;
  fake.device.trusted = true;
  // The page pointer is empty; the commands used here are handled without a page.
  Bridge bridge(std::weak_ptr<Page>(), fake.platform);
  bridge.handle(R"(["remoteInput", ["{\"t\":\"click\",\"px\":1,\"py\":1}"]])");
  EXPECT_TRUE(fake.input.mouse.empty());
  bridge.handle(R"(["startShare", []])");
  // Starting takes two answers, the display list and then the capture's start, with the main queue
  // run after each before the test relies on the result.
  fake.capture.contentRequests.back()(ShareableContent{{{1, 0, 0, 1920, 1080}}, 1});
  fake.mainQueue.runPending();
  fake.capture.streams.back()->startDone(true);
  fake.mainQueue.runPending();
  ASSERT_TRUE(bridge.screen.running());
  EXPECT_EQ(bridge.handle(R"(["remoteInput", ["{\"t\":\"down\",\"px\":1,\"py\":1}"]])"), "[null]");
  bridge.handle(R"(["remoteInput", ["{\"t\":\"keydown\",\"code\":16}"]])");
  EXPECT_EQ(fake.input.mouse.size(), 1u);
  bridge.handle(R"(["stopShare", []])");
  EXPECT_TRUE(bridge.input.buttons.empty());
  EXPECT_TRUE(bridge.input.keys.empty());
  EXPECT_EQ(fake.input.mouse.back().type, MouseEventType::leftMouseUp);
  bridge.handle(R"(["remoteInput", ["{\"t\":\"down\",\"px\":1,\"py\":1}"]])");
  // Two events in all: the press while sharing and the release made by stopShare. The press sent
  // after the stop adds none.
  EXPECT_EQ(fake.input.mouse.size(), 2u);
}

TEST(RemoteInputBridgeTest, AFailedStreamCutsWhatWaitsAndLetsGo) {
  fakes::FakePlatform fake;
  fake.device.trusted = true;
  Bridge bridge(std::weak_ptr<Page>(), fake.platform);
  bridge.handle(R"(["startShare", []])");
  fake.capture.contentRequests.back()(ShareableContent{{{1, 0, 0, 1920, 1080}}, 1});
  fake.mainQueue.runPending();
  fake.capture.streams.back()->startDone(true);
  fake.mainQueue.runPending();
  bridge.handle(R"(["remoteInput", ["{\"t\":\"keydown\",\"code\":16}"]])");
  fake.input.order.clear();
  // The share ends here without a stopShare from the page, and the held key must still come up. No
  // button was held, so there is no m in the order.
  fake.capture.streams.back()->stoppedWithError();
  fake.mainQueue.runPending();
  EXPECT_EQ(fake.input.order, "xk");
  EXPECT_FALSE(fake.input.keys.back().down);
  EXPECT_TRUE(bridge.input.keys.empty());
}

}  // namespace
}  // namespace velto

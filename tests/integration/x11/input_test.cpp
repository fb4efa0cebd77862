#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "input/remote_input.h"
#include "platform/linux/input/key_translation.h"
#include "platform/linux/x11/typist.h"
#include "x_recorder.h"

// After every other header: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velto::testing {
namespace {

InputEvents& input() {
  return linuxPlatform().platform().input;
}

// The whole core keyboard map, as the X server has it now.
std::vector<KeySym> keyboardMap(Display* display) {
  int first = 0, last = 0, perKeycode = 0;
  XDisplayKeycodes(display, &first, &last);
  KeySym* keysyms =
      XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
  std::vector<KeySym> map(keysyms, keysyms + (last - first + 1) * perKeycode);
  XFree(keysyms);
  return map;
}

// Input sent through the seam to another client's window.
class InputSeamTest : public ::testing::Test {
 protected:
  static constexpr int left = 100, top = 100;

  void post(MouseEventType type, double x, double y, MouseButton button = MouseButton::left) {
    input().postMouse({type, {left + x, top + y}, button, 1, 0});
  }
  void tap(std::uint16_t virtualKey) {
    input().postKey({virtualKey, true, 0, std::nullopt});
    input().postKey({virtualKey, false, 0, std::nullopt});
  }
  void type(const std::u16string& text) {
    input().postKey({0, true, 0, text});
    input().postKey({0, false, 0, text});
  }
  // Moves the pointer somewhere new and waits for that: everything sent before has arrived.
  void settle() {
    const int x = 10 + static_cast<int>(++moves % 100);
    post(MouseEventType::mouseMoved, x, 250);
    ASSERT_TRUE(spinUntil(
        [&] {
          recorder.read();
          const auto motions = recorder.of(MotionNotify);
          return !motions.empty() && motions.back().x == x && motions.back().y == 250;
        },
        10));
  }
  // The keysyms of the recorded key presses, Shift left out.
  std::vector<KeySym> typed() {
    std::vector<KeySym> keysyms;
    for (const auto& event : recorder.of(KeyPress))
      if (event.keysym != XK_Shift_L) keysyms.push_back(event.keysym);
    return keysyms;
  }
  Display* display() { return recorder.connection(); }

  XRecorder recorder{left, top, 400, 300};
  unsigned moves = 0;
};

TEST_F(InputSeamTest, MainDisplayIsTheWholeScreenAndThePointerFollowsMoves) {
  const int screen = DefaultScreen(display());
  const Rect bounds = input().mainDisplayBounds();
  EXPECT_EQ(bounds.x, 0);
  EXPECT_EQ(bounds.y, 0);
  EXPECT_EQ(bounds.width, DisplayWidth(display(), screen));
  EXPECT_EQ(bounds.height, DisplayHeight(display(), screen));

  post(MouseEventType::mouseMoved, 50.4, 69.6);
  ASSERT_TRUE(recorder.waitFor(MotionNotify, 5));
  EXPECT_EQ(recorder.of(MotionNotify).back().x, 50);
  EXPECT_EQ(recorder.of(MotionNotify).back().y, 70);
  const auto pointer = input().pointerLocation();
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->x, left + 50);
  EXPECT_EQ(pointer->y, top + 70);
}

TEST_F(InputSeamTest, ScrollLinesBecomeBoundedWheelClicks) {
  struct Case {
    std::int32_t vertical, horizontal;
    std::map<unsigned, std::size_t> clicks;
  };
  // Positive lines move the content down or right: the view goes up or left.
  const Case cases[] = {
      {3, 0, {{4, 1}}},
      {-3, 0, {{5, 1}}},
      {0, 3, {{6, 1}}},
      {0, -3, {{7, 1}}},
      {1, 0, {{4, 1}}},
      {-9, 6, {{5, 3}, {6, 2}}},
      {INT32_MAX, INT32_MIN, {{4, 100}, {7, 100}}},
      {0, 0, {}},
  };
  post(MouseEventType::mouseMoved, 200, 150);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vertical) + "," + std::to_string(c.horizontal));
    recorder.events.clear();
    input().postScroll(c.vertical, c.horizontal);
    settle();
    std::map<unsigned, std::size_t> clicks;
    for (const auto& press : recorder.of(ButtonPress)) ++clicks[press.button];
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(recorder.of(ButtonRelease).size(), recorder.of(ButtonPress).size());
  }
}

TEST_F(InputSeamTest, NamedVirtualKeysMeanTheirKeysyms) {
  const std::pair<std::uint16_t, KeySym> cases[] = {
      {55, XK_Control_L}, {59, XK_Super_L},    {58, XK_Alt_L},      {56, XK_Shift_L},
      {57, XK_Caps_Lock}, {0, XK_a},           {11, XK_b},          {6, XK_z},
      {29, XK_0},         {25, XK_9},          {36, XK_Return},     {48, XK_Tab},
      {49, XK_space},     {51, XK_BackSpace},  {117, XK_Delete},    {114, XK_Insert},
      {115, XK_Home},     {119, XK_End},       {116, XK_Prior},     {121, XK_Next},
      {123, XK_Left},     {126, XK_Up},        {122, XK_F1},        {111, XK_F12},
      {82, XK_KP_0},      {92, XK_KP_9},       {65, XK_KP_Decimal}, {67, XK_KP_Multiply},
      {41, XK_semicolon}, {39, XK_apostrophe}, {50, XK_grave},      {200, NoSymbol},
  };
  for (const auto& [virtualKey, keysym] : cases)
    EXPECT_EQ(native::keysymOfVirtualKey(virtualKey), keysym) << virtualKey;
}

// Every key the viewer can press reaches the focused window as the key of its keysym.
TEST_F(InputSeamTest, EveryVirtualKeyTheCoreMakesPressesItsKey) {
  std::set<std::uint16_t> virtualKeys;
  for (const auto& [browser, virtualKey] : RemoteInput::codes()) virtualKeys.insert(virtualKey);
  std::vector<unsigned> expected;
  for (const std::uint16_t virtualKey : virtualKeys) {
    const KeySym keysym = native::keysymOfVirtualKey(virtualKey);
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display(), keysym);
    EXPECT_NE(code, 0) << "virtual key " << virtualKey;
    expected.push_back(code);
    tap(virtualKey);
  }
  // Caps Lock toggled on; once more puts it back.
  tap(57);
  settle();
  std::vector<unsigned> pressed;
  for (const auto& event : recorder.of(KeyPress)) pressed.push_back(event.keycode);
  expected.push_back(XKeysymToKeycode(display(), XK_Caps_Lock));
  EXPECT_EQ(pressed, expected);
  EXPECT_EQ(recorder.of(KeyRelease).size(), pressed.size());
}

TEST_F(InputSeamTest, TextTypesItsCharactersAndGivesSpareKeysBack) {
  struct Case {
    std::u16string text;
    std::vector<KeySym> keysyms;
  };
  std::u16string many;
  std::vector<KeySym> manyKeysyms;
  // Greek and Cyrillic: far more characters off the map than there are spare keys.
  for (char16_t c = u'α'; c <= u'ω'; ++c) many += c;
  for (char16_t c = u'а'; c <= u'я'; ++c) many += c;
  for (const char16_t c : many) manyKeysyms.push_back(0x01000000 + c);
  const Case cases[] = {
      {u"héllo 👋", {XK_h, XK_eacute, XK_l, XK_l, XK_o, XK_space, 0x0101f44b}},
      {u"A~{", {XK_A, XK_asciitilde, XK_braceleft}},
      {u"\t\n", {XK_Tab, XK_Return}},
      {u"x\r\ny", {XK_x, XK_Return, XK_y}},
      {u"x\xd800y\x01", {XK_x, XK_y}},
      {many, manyKeysyms},
  };
  const auto before = keyboardMap(display());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysyms.size());
    recorder.events.clear();
    type(c.text);
    // Keys sent after the text arrive after it.
    tap(36);
    ASSERT_TRUE(spinUntil(
        [&] {
          recorder.read();
          return typed().size() >= c.keysyms.size() + 1;
        },
        20));
    auto expected = c.keysyms;
    expected.push_back(XK_Return);
    EXPECT_EQ(typed(), expected);
  }
  // Bindings are kept for a while, in case a slow client has yet to read them.
  EXPECT_TRUE(
      spinUntil([&] { return keyboardMap(display()) == before; }, native::Typist::keepSeconds + 5));
}

}  // namespace
}  // namespace velto::testing

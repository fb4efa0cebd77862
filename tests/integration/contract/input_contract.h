#pragma once

// The contract of the input seam, written once and run on every backend: the viewer's
// commands as the client under the pointer and keyboard sees them.
//
// A backend's program derives a fixture and instantiates the suite with it:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sway, InputContract, SwayInput);
// The fixture gives, in the frame's pixels (the coordinates of the viewer's commands):
//   void send(const std::string& command)  one command of the page's remote input
//   void release()                         the viewer is gone (RemoteInput::release)
//   void revoke()                          the backend loses the user's grant, where it has one
//   Rect area()                            the part of the frame its client covers
//   Point wheelPoint()                     where in it a wheel scrolls
//   std::optional<Point> pointer()         where the client last saw the pointer
//   std::vector<Press> presses()           the buttons seen since clear()
//   Steps scrolled()                       the wheel steps seen since clear()
//   std::string text()                     what the client's focused text field holds
//   void clear()                           forgets what was seen and empties the field
//   static const char* gap(InputCase)      nullptr, or why the backend cannot meet the case
//   static constexpr bool typesOffTheLayout  whether characters the layout lacks are typed
//                                            (else they are left out and the rest arrives)
//   static constexpr double tolerance      how far a point may land from where it was sent
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "main_loop.h"
#include "platform/input_events.h"
#include "remote_commands.h"

namespace velto::testing {

// Buttons as the page numbers them: 1 left, 2 right, 3 middle.
struct Press {
  int button = 0;
  bool down = false;
  Point at;
};

// Net wheel steps: positive down or right (the page's positive dy and dx).
struct Steps {
  int down = 0;
  int right = 0;
};

enum class InputCase {
  moves,
  presses,
  drags,
  wheel,
  keys,
  repeat,
  text,
  heldModifiers,
  heldModifiersAfterCapitals,
  stop,
  grant,
};

inline std::string moveCommand(Point at) {
  return R"({"t":"move","x":)" + std::to_string(at.x) + R"(,"y":)" + std::to_string(at.y) + "}";
}

inline std::string buttonCommand(const char* type, int button, Point at) {
  return std::string(R"({"t":")") + type + R"(","btn":)" + std::to_string(button) + R"(,"px":)" +
         std::to_string(at.x) + R"(,"py":)" + std::to_string(at.y) + "}";
}

inline std::string wheelCommand(Point at, int dx, int dy) {
  return R"({"t":"wheel","px":)" + std::to_string(at.x) + R"(,"py":)" + std::to_string(at.y) +
         R"(,"dx":)" + std::to_string(dx) + R"(,"dy":)" + std::to_string(dy) + "}";
}

// What of `text` a desktop types that has only the US layout's characters.
inline std::string onTheLayout(const std::string& text) {
  std::string kept;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x80) kept += c;
  return kept;
}

template <class Fixture>
class InputContract : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    this->clear();
  }
  // Skips the case where the fixture says the backend cannot meet it.
  bool skipped(InputCase which) {
    if (const char* reason = Fixture::gap(which)) {
      reason_ = reason;
      return true;
    }
    return false;
  }
  // A point at fractions of the client's part of the frame, on whole pixels.
  Point inArea(double fx, double fy) {
    const Rect area = this->area();
    return {static_cast<double>(static_cast<int>(area.x + area.width * fx)),
            static_cast<double>(static_cast<int>(area.y + area.height * fy))};
  }
  bool near(Point seen, Point sent) {
    return std::abs(seen.x - sent.x) <= Fixture::tolerance &&
           std::abs(seen.y - sent.y) <= Fixture::tolerance;
  }
  void tap(int code) {
    this->send(keyCommand(code, true));
    this->send(keyCommand(code, false));
  }
  bool holds(const std::string& expected, double seconds = 20) {
    return spinUntil([&] { return this->text() == expected; }, seconds);
  }

  const char* reason_ = "";
};

#define VELTO_CONTRACT_CASE(which) \
  if (this->skipped(which)) GTEST_SKIP() << this->reason_

TYPED_TEST_SUITE_P(InputContract);

TYPED_TEST_P(InputContract, MovesLandWhereSent) {
  VELTO_CONTRACT_CASE(InputCase::moves);
  for (const auto& [fx, fy] : {std::pair{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.8}, {0.02, 0.95}}) {
    const Point sent = this->inArea(fx, fy);
    SCOPED_TRACE(std::to_string(sent.x) + "," + std::to_string(sent.y));
    this->send(moveCommand(sent));
    EXPECT_TRUE(spinUntil([&] {
      const auto seen = this->pointer();
      return seen && this->near(*seen, sent);
    })) << (this->pointer()
                ? std::to_string(this->pointer()->x) + "," + std::to_string(this->pointer()->y)
                : "no pointer seen");
  }
}

// A click presses and lets go once, where it was sent.
TYPED_TEST_P(InputContract, ClicksLandWhereSent) {
  VELTO_CONTRACT_CASE(InputCase::presses);
  for (const auto& [fx, fy] : {std::pair{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.8}}) {
    const Point sent = this->inArea(fx, fy);
    SCOPED_TRACE(std::to_string(sent.x) + "," + std::to_string(sent.y));
    this->clear();
    this->send(buttonCommand("click", 1, sent));
    ASSERT_TRUE(spinUntil([&] { return this->presses().size() >= 2; }));
    spinFor(0.2);
    const auto presses = this->presses();
    ASSERT_EQ(presses.size(), 2u);
    for (const Press& press : presses) {
      EXPECT_EQ(press.button, 1);
      EXPECT_TRUE(this->near(press.at, sent)) << press.at.x << "," << press.at.y;
    }
    EXPECT_TRUE(presses[0].down);
    EXPECT_FALSE(presses[1].down);
  }
}

// Every button holds through the moves of a drag, which press nothing, and lets go where the
// pointer is.
TYPED_TEST_P(InputContract, ButtonsHoldThroughADragAndLetGoWhereThePointerIs) {
  VELTO_CONTRACT_CASE(InputCase::drags);
  const Point from = this->inArea(0.2, 0.3), to = this->inArea(0.6, 0.7);
  for (const int button : {1, 2, 3}) {
    SCOPED_TRACE(button);
    this->clear();
    this->send(buttonCommand("down", button, from));
    this->send(moveCommand({(from.x + to.x) / 2, (from.y + to.y) / 2}));
    this->send(moveCommand(to));
    this->send(R"({"t":"up","btn":)" + std::to_string(button) + "}");
    ASSERT_TRUE(spinUntil([&] { return this->presses().size() >= 2; }));
    spinFor(0.2);
    const auto presses = this->presses();
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].button, button);
    EXPECT_TRUE(presses[0].down);
    EXPECT_TRUE(this->near(presses[0].at, from)) << presses[0].at.x << "," << presses[0].at.y;
    EXPECT_EQ(presses[1].button, button);
    EXPECT_FALSE(presses[1].down);
    EXPECT_TRUE(this->near(presses[1].at, to)) << presses[1].at.x << "," << presses[1].at.y;
  }
}

// The page's wheel steps: dy > 0 moves the view down, dx > 0 right.
TYPED_TEST_P(InputContract, WheelStepsScrollTheWaySent) {
  VELTO_CONTRACT_CASE(InputCase::wheel);
  struct Case {
    int dx, dy;
    int down, right;
  };
  for (const Case c :
       {Case{0, 1, 1, 0}, Case{0, -2, -1, 0}, Case{1, 0, 0, 1}, Case{-1, 0, 0, -1}}) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    this->clear();
    this->send(wheelCommand(this->wheelPoint(), c.dx, c.dy));
    const auto sign = [](int value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
    const auto scrolledAsSent = [&] {
      const Steps seen = this->scrolled();
      return sign(seen.down) == c.down && sign(seen.right) == c.right;
    };
    EXPECT_TRUE(spinUntil(scrolledAsSent))
        << this->scrolled().down << " down, " << this->scrolled().right << " right";
    // Every step has come: none is left to reach the next case.
    spinFor(0.3);
    EXPECT_TRUE(scrolledAsSent());
  }
}

// Keys type what they mean on the viewer's keyboard, its modifiers with them.
TYPED_TEST_P(InputContract, KeysTypeTheirCharactersUnderTheViewersModifiers) {
  VELTO_CONTRACT_CASE(InputCase::keys);
  struct Case {
    const char* name;
    std::vector<std::pair<int, bool>> keys;
    std::string expected;
  };
  const auto taps = [](std::initializer_list<int> codes) {
    std::vector<std::pair<int, bool>> keys;
    for (const int code : codes) {
      keys.emplace_back(code, true);
      keys.emplace_back(code, false);
    }
    return keys;
  };
  const Case cases[] = {
      {"letters, digits and space", taps({65, 66, 49, 32, 90}), "ab1 z"},
      {"keypad digits", taps({96, 97, 98, 99, 100, 101, 102, 103, 104, 105}), "0123456789"},
      {"Shift makes capitals and symbols",
       {{16, true},
        {65, true},
        {65, false},
        {49, true},
        {49, false},
        {16, false},
        {66, true},
        {66, false}},
       "A!b"},
      {"Backspace takes the last character back", taps({65, 66, 8}), "a"},
      {"Control and A select everything",
       {{65, true},
        {65, false},
        {66, true},
        {66, false},
        {17, true},
        {65, true},
        {65, false},
        {17, false},
        {67, true},
        {67, false}},
       "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->clear();
    for (const auto& [code, down] : c.keys) this->send(keyCommand(code, down));
    EXPECT_TRUE(this->holds(c.expected)) << this->text();
  }
}

// The browser repeats a held key with keydowns of its own; the desktop adds nothing.
TYPED_TEST_P(InputContract, EachKeydownTypesOnceAndAHeldKeyNoMore) {
  VELTO_CONTRACT_CASE(InputCase::repeat);
  for (int i = 0; i < 3; ++i) this->send(keyCommand(65, true));
  EXPECT_TRUE(this->holds("aaa")) << this->text();
  // Far past any repeat delay: a late keyup must not find a run of characters.
  spinFor(1.5);
  this->send(keyCommand(65, false));
  spinFor(0.3);
  EXPECT_EQ(this->text(), "aaa");
}

TYPED_TEST_P(InputContract, TextArrivesAsTyped) {
  VELTO_CONTRACT_CASE(InputCase::text);
  struct Case {
    const char* name;
    std::string typed;
    std::string expected;
  };
  const Case cases[] = {
      {"capitals and shifted symbols", "Hello, World! {x: \"1 + 2\"} ~@#$%^&*()_|?<>",
       "Hello, World! {x: \"1 + 2\"} ~@#$%^&*()_|?<>"},
      {"line ends, CR LF one of them", "x\r\ny\nz", "x\ny\nz"},
      {"characters off the layout", "aÄ€日本ü👋b", "aÄ€日本ü👋b"},
      {"more characters off the layout than spare keys", ideographs(300) + "end",
       ideographs(300) + "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->clear();
    this->send(textCommand(c.typed));
    const std::string expected =
        TypeParam::typesOffTheLayout ? c.expected : onTheLayout(c.expected);
    EXPECT_TRUE(this->holds(expected, 40)) << this->text();
  }
}

// A modifier the viewer holds changes its own keys, not typed text; after the text it holds
// again, also where a capital of the text needed a level of its own.
TYPED_TEST_P(InputContract, TypedTextIgnoresHeldModifiersWhichHoldAgainAfter) {
  VELTO_CONTRACT_CASE(InputCase::heldModifiers);
  struct Case {
    InputCase which;
    std::string typed;
  };
  for (const Case& c : {Case{InputCase::heldModifiers, "ab1"},
                        Case{InputCase::heldModifiersAfterCapitals, "aB1"}}) {
    SCOPED_TRACE(c.typed);
    if (this->skipped(c.which)) {
      std::cout << "skipped: " << this->reason_ << '\n';
      continue;
    }
    this->clear();
    this->send(keyCommand(16, true));
    this->send(textCommand(c.typed));
    this->tap(67);
    this->send(keyCommand(16, false));
    this->tap(67);
    EXPECT_TRUE(this->holds(c.typed + "Cc")) << this->text();
  }
}

// When the viewer goes, what it held is let go: the button where the pointer is, and Shift
// is up for the desktop too.
TYPED_TEST_P(InputContract, HeldKeysAndButtonsAreLetGoAtTheStop) {
  VELTO_CONTRACT_CASE(InputCase::stop);
  const Point at = this->inArea(0.3, 0.4);
  this->send(keyCommand(16, true));
  this->send(buttonCommand("down", 1, at));
  ASSERT_TRUE(spinUntil([&] { return !this->presses().empty(); }));
  this->release();
  ASSERT_TRUE(spinUntil([&] { return this->presses().size() >= 2; }));
  const Press up = this->presses()[1];
  EXPECT_EQ(up.button, 1);
  EXPECT_FALSE(up.down);
  EXPECT_TRUE(this->near(up.at, at)) << up.at.x << "," << up.at.y;
  this->tap(65);
  EXPECT_TRUE(this->holds("a")) << this->text();
}

// Without the user's grant nothing the viewer sends reaches the desktop.
TYPED_TEST_P(InputContract, NothingArrivesWithoutAGrant) {
  VELTO_CONTRACT_CASE(InputCase::grant);
  this->revoke();
  this->clear();
  this->send(buttonCommand("click", 1, this->inArea(0.5, 0.5)));
  this->send(textCommand("ab"));
  this->send(wheelCommand(this->wheelPoint(), 0, 1));
  spinFor(1);
  EXPECT_TRUE(this->presses().empty());
  EXPECT_EQ(this->text(), "");
  EXPECT_EQ(this->scrolled().down, 0);
}

REGISTER_TYPED_TEST_SUITE_P(InputContract, MovesLandWhereSent, ClicksLandWhereSent,
                            ButtonsHoldThroughADragAndLetGoWhereThePointerIs,
                            WheelStepsScrollTheWaySent,
                            KeysTypeTheirCharactersUnderTheViewersModifiers,
                            EachKeydownTypesOnceAndAHeldKeyNoMore, TextArrivesAsTyped,
                            TypedTextIgnoresHeldModifiersWhichHoldAgainAfter,
                            HeldKeysAndButtonsAreLetGoAtTheStop, NothingArrivesWithoutAGrant);

}  // namespace velto::testing

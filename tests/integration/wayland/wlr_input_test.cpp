// Remote input through a wlroots compositor's virtual pointer and keyboard, received by a real
// GTK window on the same compositor (run under tests/harness/with-sway).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "gtk_input_observer.h"
#include "input/remote_input.h"
#include "input_contract.h"
#include "input_target.h"
#include "main_loop.h"
#include "platform/linux/input/input_pacer.h"
#include "platform/linux/wayland/wlr/virtual_keymap.h"
#include "platform/linux/wayland/wlr/wlroots_input_events.h"
#include "remote_commands.h"

namespace velto::testing {
namespace {

// One window and one set of devices for every test, as the host has: sway takes the pointer
// off a new window and back once its surface reaches the output, and a new device set drops
// the seat's pointer and keyboard for a moment; either would lose events sent meanwhile. Sway
// tiles the window over the whole output without a border: its surface starts at the output's
// origin.
InputTarget& sharedTarget() {
  static InputTarget* target = new InputTarget;
  return *target;
}

InputEvents* sharedEvents() {
  static InputEvents* events = native::makeWlrootsInput(gdk_display_get_default()).release();
  return events;
}

// Frames of the output's own size: frame pixels are output pixels.
class WlrootsInputTest : public ::testing::Test, public GtkInputObserver {
 protected:
  static constexpr bool typesOffTheLayout = true;
  static constexpr double tolerance = 0;
  static const char* gap(InputCase which) {
    switch (which) {
      case InputCase::grant:
        return "sway grants every client virtual devices; a refusal is WlrDevicesTest's, on a "
               "compositor of its own";
      default:
        return nullptr;
    }
  }

  WlrootsInputTest() : GtkInputObserver(sharedTarget()) {}
  void SetUp() override {
    ASSERT_NE(events, nullptr) << "the compositor offers no virtual pointer or keyboard";
    fake.device.trusted = true;
    ASSERT_TRUE(target.focused());
    ASSERT_TRUE(spinUntil([&] { return target.extents().width == firstMonitor().width; }));

    static const bool settled = settle();
    ASSERT_TRUE(settled);
    clear();
  }
  // Moves until the pointer is on the window for good: past the compositor's one leave and
  // enter, or a while without one.
  bool settle() {
    const auto at = [&](int x) {
      send(R"({"t":"move","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(x) + "}");
      return spinUntil([&] {
        return !target.seen.moves.empty() &&
               target.seen.moves.back() == std::make_pair(x * 1.0, x * 1.0);
      });
    };
    for (int round = 0; round < 40 && target.seen.leaves == 0; ++round)
      if (!at(2 + round % 2)) return false;
    for (int round = 0; round < 40 && target.seen.leaves == 0; ++round) spinFor(0.05);
    return at(2);
  }
  void TearDown() override { input.release(); }
  void send(const std::string& command) { input.apply(command, frame); }
  void release() { input.release(); }
  void revoke() {}

  InputTarget& target = sharedTarget();
  InputEvents* events = sharedEvents();
  fakes::FakePlatform fake;
  Platform platform{fake.mainQueue, fake.application, fake.windowing, fake.clipboard,
                    fake.bundle,    fake.defaults,    fake.device,    fake.workspace,
                    fake.files,     fake.secrets,     fake.http,      fake.capture,
                    fake.jpeg,      fake.clock,       *events,        fake.power};
  const Size frame{static_cast<double>(firstMonitor().width),
                   static_cast<double>(firstMonitor().height)};
  RemoteInput input{platform};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sway, InputContract, WlrootsInputTest);

TEST_F(WlrootsInputTest, TheMainDisplayIsTheOutput) {
  const Rect main = events->mainDisplayBounds();
  EXPECT_EQ(main.width, firstMonitor().width);
  EXPECT_EQ(main.height, firstMonitor().height);
}

bool holds(InputTarget& target, const std::string& expected, double seconds = 60) {
  return spinUntil([&] { return target.text() == expected; }, seconds);
}

// Each new character is a keymap the compositor compiles: it falls far behind, and the host
// must not write faster than it keeps up.
TEST_F(WlrootsInputTest, AThousandDistinctCharactersArriveExactly) {
  const std::string typed = ideographs(1000);
  send(textCommand(typed));
  EXPECT_TRUE(holds(target, typed)) << target.text();
}

// A client that lags behind still reads each tap with the keymap that went out before it, also
// once the text has used up the spare keys and they are bound anew.
TEST_F(WlrootsInputTest, LaggingClientGetsEveryCharacter) {
  const std::string text =
      "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. ΞΕΣΚΕΠΑΖΩ ΤΗΝ ΨΥΧΟΦΘΟΡΑ ΒΔΕΛΥΓΜΙΑ. "
      "Съешь же ещё этих мягких французских булок, да выпей же чаю. "
      "我能吞下玻璃而不伤身体。私はガラスを食べられます。";
  for (const auto lag : {std::chrono::milliseconds(10), std::chrono::milliseconds(20)}) {
    SCOPED_TRACE(std::to_string(lag.count()) + " ms per key event");
    target.clear();
    target.keyLag = lag;
    send(textCommand(text));
    EXPECT_TRUE(holds(target, text)) << target.text();
  }
  target.keyLag = {};
}

// Only the first turn's characters went out before the stop; the client may still be busy
// with them, so the text is read once it has not changed for a while.
TEST_F(WlrootsInputTest, NothingThatWaitedArrivesAfterTheStop) {
  auto& wlroots = dynamic_cast<native::WlrootsInputEvents&>(*events);
  send(textCommand(ideographs(2000) + "TAIL"));
  EXPECT_GT(wlroots.waiting(), 0u);
  input.release();
  EXPECT_EQ(wlroots.waiting(), 0u);
  std::string settled;
  for (int rounds = 0; rounds < 60 && (rounds == 0 || settled != target.text()); ++rounds) {
    settled = target.text();
    spinFor(1);
  }
  EXPECT_EQ(ideographs(2000).rfind(settled, 0), 0u);
  EXPECT_LE(settled.size(), ideographs(native::InputPacer::stepsPerTurn).size());
  EXPECT_GT(settled.size(), 0u);
  // What is sent after the stop goes out at once.
  target.clear();
  send(textCommand("ok"));
  EXPECT_TRUE(spinUntil([&] { return target.text() == "ok"; })) << target.text();
}

// The keymap text as a compositor and its clients compile it.
class CompiledKeymap {
 public:
  explicit CompiledKeymap(const std::string& text)
      : context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)),
        keymap(xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                          XKB_KEYMAP_COMPILE_NO_FLAGS)) {}
  ~CompiledKeymap() {
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
  }
  CompiledKeymap(const CompiledKeymap&) = delete;
  CompiledKeymap& operator=(const CompiledKeymap&) = delete;
  // The one keysym of the key's first level, or 0.
  std::uint32_t plain(unsigned keycode) const {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &syms) == 1 ? syms[0] : 0;
  }
  bool anyKeyRepeats() const {
    for (unsigned code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
         ++code)
      if (xkb_keymap_key_repeats(keymap, code)) return true;
    return false;
  }

  xkb_context* context;
  xkb_keymap* keymap;
};

TEST(VirtualKeymapTest, TypesEveryKeysymOnAKeyOfItsOwnWithoutModifiers) {
  native::VirtualKeymap keymap;
  ASSERT_TRUE(keymap.valid());
  const std::uint32_t keysyms[] = {XKB_KEY_a,          XKB_KEY_space, XKB_KEY_A,
                                   XKB_KEY_Adiaeresis, 0x10020ac,     0x10065e5};
  std::vector<unsigned> keys;
  for (const std::uint32_t keysym : keysyms) {
    const auto key = keymap.plainKey(keysym);
    ASSERT_TRUE(key) << keysym;
    keys.push_back(*key);
  }
  // The layout's own keys for what it has on a first level, spare keys for the rest.
  EXPECT_EQ(keymap.bindings(), 4u);
  const CompiledKeymap compiled(keymap.text());
  ASSERT_NE(compiled.keymap, nullptr);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(compiled.plain(keys[i]), keysyms[i]) << i;
  EXPECT_FALSE(compiled.anyKeyRepeats());
  // A keysym asked for again keeps its key.
  EXPECT_EQ(keymap.plainKey(0x10065e5), keys.back());
  keymap.unbindAll();
  EXPECT_EQ(CompiledKeymap(keymap.text()).plain(keys.back()), 0u);
}

TEST(VirtualKeymapTest, RunsOutOfSpareKeysWithoutReusingOne) {
  native::VirtualKeymap keymap;
  std::vector<unsigned> keys;
  for (std::uint32_t point = 0x4e00;; ++point) {
    const auto key = keymap.plainKey(0x1000000 + point);
    if (!key) break;
    keys.push_back(*key);
  }
  ASSERT_GT(keys.size(), 50u);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  EXPECT_NE(CompiledKeymap(keymap.text()).keymap, nullptr);
}

TEST(VirtualKeymapTest, KeypadDigitsNeedNumLock) {
  native::VirtualKeymap keymap;
  const auto digit = keymap.find(XKB_KEY_KP_7);
  ASSERT_TRUE(digit);
  const xkb_mod_mask_t numLock = 1u << xkb_keymap_mod_get_index(keymap.base(), XKB_MOD_NAME_NUM);
  EXPECT_EQ(digit->modifiers, numLock);
  EXPECT_EQ(digit->levelModifiers & numLock, numLock);
  const auto home = keymap.find(XKB_KEY_KP_Home);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->keycode, digit->keycode);
  EXPECT_EQ(home->modifiers, 0u);
}

}  // namespace
}  // namespace velto::testing

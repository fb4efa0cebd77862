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
#include <vector>

#include "fake_platform.h"
#include "input/remote_input.h"
#include "main_loop.h"
#include "platform/linux/wayland/wlr/virtual_keymap.h"
#include "platform/linux/wayland/wlr/wlroots_input_events.h"
#include "remote_commands.h"
#include "text_view.h"

namespace velto::testing {
namespace {

void spinFor(double seconds) {
  spinUntil([] { return false; }, seconds);
}

// What a window saw, in its surface's coordinates.
struct Seen {
  struct Button {
    unsigned button;
    bool down;
    double x, y;
  };
  std::vector<std::pair<double, double>> moves;
  std::vector<Button> buttons;
  // +1 for each step up or left, -1 for down or right.
  int vertical = 0;
  int horizontal = 0;
  std::vector<std::pair<unsigned, bool>> keys;
  int leaves = 0;
};

// A window with a text view, which the compositor tiles over the whole output without a
// border: its surface starts at the output's origin.
class Target {
 public:
  Target() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                      GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                      GDK_SMOOTH_SCROLL_MASK);
    // Every event of the process, before GTK hands it to a widget that may keep it.
    gdk_event_handler_set(&Target::onEvent, this, nullptr);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
  }
  ~Target() {
    gdk_event_handler_set(
        +[](GdkEvent* event, void*) { gtk_main_do_event(event); }, nullptr, nullptr);
    gtk_widget_destroy(window);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool ready() {
    return spinUntil([&] {
      GdkRectangle area{};
      gdk_window_get_frame_extents(gtk_widget_get_window(window), &area);
      return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(view) &&
             area.width == bounds().width;
    });
  }
  std::string text() { return textViewText(view); }
  bool holds(const std::string& expected) {
    return spinUntil([&] { return text() == expected; });
  }
  void clear() { gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "", 0); }
  static GdkRectangle bounds() {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    return area;
  }

  Seen seen;

 private:
  // On Wayland the root coordinates are the toplevel surface's.
  static void onEvent(GdkEvent* event, void* data) {
    auto* self = static_cast<Target*>(data);
    self->record(event);
    // The text view's menu would take the pointer at a right click.
    const bool button = event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE;
    if (!button) gtk_main_do_event(event);
  }
  void record(GdkEvent* event) {
    switch (event->type) {
      case GDK_MOTION_NOTIFY:
        seen.moves.emplace_back(event->motion.x_root, event->motion.y_root);
        break;
      // The first move onto the window enters it.
      case GDK_ENTER_NOTIFY:
        seen.moves.emplace_back(event->crossing.x_root, event->crossing.y_root);
        break;
      case GDK_LEAVE_NOTIFY:
        ++seen.leaves;
        break;
      case GDK_BUTTON_PRESS:
      case GDK_BUTTON_RELEASE:
        seen.buttons.push_back({event->button.button, event->type == GDK_BUTTON_PRESS,
                                event->button.x_root, event->button.y_root});
        break;
      case GDK_SCROLL:
        if (event->scroll.direction == GDK_SCROLL_SMOOTH) scrolled(event->scroll);
        break;
      case GDK_KEY_PRESS:
      case GDK_KEY_RELEASE:
        seen.keys.emplace_back(event->key.keyval, event->type == GDK_KEY_PRESS);
        break;
      default:
        break;
    }
  }
  // The smooth deltas carry the compositor's axis values as they are (GTK 3 turns the
  // discrete horizontal direction around).
  void scrolled(const GdkEventScroll& scroll) {
    if (scroll.delta_y != 0) seen.vertical += scroll.delta_y < 0 ? 1 : -1;
    if (scroll.delta_x != 0) seen.horizontal += scroll.delta_x < 0 ? 1 : -1;
  }

  GtkWidget* window;
  GtkWidget* view;
};

// One window and one set of devices for every test, as the host has: sway takes the pointer
// off a new window and back once its surface reaches the output, and a new device set drops
// the seat's pointer and keyboard for a moment; either would lose events sent meanwhile.
Target& sharedTarget() {
  static Target* target = new Target;
  return *target;
}

InputEvents* sharedEvents() {
  static InputEvents* events = native::makeWlrootsInput(gdk_display_get_default()).release();
  return events;
}

class WlrootsInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(events, nullptr) << "the compositor offers no virtual pointer or keyboard";
    fake.device.trusted = true;
    ASSERT_TRUE(target.ready());
    static const bool settled = settle();
    ASSERT_TRUE(settled);
    target.seen = {};
    target.clear();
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
  void tap(int code) {
    send(keyCommand(code, true));
    send(keyCommand(code, false));
  }
  int pressesOf(unsigned keyval) {
    int count = 0;
    for (const auto& [seenKey, down] : target.seen.keys) count += seenKey == keyval && down;
    return count;
  }

  Target& target = sharedTarget();
  InputEvents* events = sharedEvents();
  fakes::FakePlatform fake;
  Platform platform{fake.mainQueue, fake.application, fake.windowing, fake.clipboard,
                    fake.bundle,    fake.defaults,    fake.device,    fake.workspace,
                    fake.files,     fake.secrets,     fake.http,      fake.capture,
                    fake.jpeg,      fake.clock,       *events,        fake.power};
  // Frames of the output's own size: frame pixels are output pixels.
  const Size frame{static_cast<double>(Target::bounds().width),
                   static_cast<double>(Target::bounds().height)};
  RemoteInput input{platform};
};

TEST_F(WlrootsInputTest, TheMainDisplayIsTheOutput) {
  const Rect main = events->mainDisplayBounds();
  EXPECT_EQ(main.width, Target::bounds().width);
  EXPECT_EQ(main.height, Target::bounds().height);
}

TEST_F(WlrootsInputTest, PointerLandsWhereSent) {
  const std::vector<std::pair<int, int>> points = {
      {10, 20}, {640, 360}, {frame.width - 1, frame.height - 1}, {1, 1}};
  for (const auto& [x, y] : points) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    target.seen.moves.clear();
    send(R"({"t":"move","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}");
    ASSERT_TRUE(spinUntil([&] { return !target.seen.moves.empty(); }));
    EXPECT_DOUBLE_EQ(target.seen.moves.back().first, x);
    EXPECT_DOUBLE_EQ(target.seen.moves.back().second, y);
  }
}

TEST_F(WlrootsInputTest, ClicksCarryTheirButtonAndPlace) {
  struct Case {
    int button;
    unsigned gdkButton;
  };
  for (const Case c : {Case{1, 1}, Case{2, 3}, Case{3, 2}}) {
    SCOPED_TRACE(c.button);
    target.seen.buttons.clear();
    send(R"({"t":"click","btn":)" + std::to_string(c.button) + R"(,"px":300,"py":200})");
    ASSERT_TRUE(spinUntil([&] { return target.seen.buttons.size() >= 2; }))
        << target.seen.buttons.size() << " moves " << target.seen.moves.size();
    ASSERT_EQ(target.seen.buttons.size(), 2u);
    for (const auto& b : target.seen.buttons) {
      EXPECT_EQ(b.button, c.gdkButton);
      EXPECT_DOUBLE_EQ(b.x, 300);
      EXPECT_DOUBLE_EQ(b.y, 200);
    }
    EXPECT_TRUE(target.seen.buttons[0].down);
    EXPECT_FALSE(target.seen.buttons[1].down);
  }
}

// The page's wheel steps: dy > 0 pulls the content up (the wheel turns down).
TEST_F(WlrootsInputTest, WheelStepsScrollTheWaySent) {
  struct Case {
    int dx, dy, vertical, horizontal;
  };
  for (const Case c :
       {Case{0, 1, -1, 0}, Case{0, -2, 2, 0}, Case{1, 0, 0, -1}, Case{-1, 0, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    target.seen.vertical = target.seen.horizontal = 0;
    send(R"({"t":"wheel","px":100,"py":100,"dx":)" + std::to_string(c.dx) + R"(,"dy":)" +
         std::to_string(c.dy) + "}");
    ASSERT_TRUE(spinUntil([&] {
      return target.seen.vertical == c.vertical && target.seen.horizontal == c.horizontal;
    })) << target.seen.vertical
        << " " << target.seen.horizontal;
  }
}

TEST_F(WlrootsInputTest, MixedScriptTextArrivesExactly) {
  const struct {
    const char* name;
    std::string typed;
  } cases[] = {
      {"mixed scripts and a line end", "aÄ€日本 x\n"},
      {"capitals and shifted symbols", "Hello, World! (1+2=3) ~_|"},
      {"more characters than spare keys",
       [] {
         std::string text;
         char utf8[8];
         for (int i = 0; i < 300; ++i)
           text.append(utf8, g_unichar_to_utf8(static_cast<gunichar>(0x4e00 + i), utf8));
         return text + "end";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    target.clear();
    send(textCommand(c.typed));
    EXPECT_TRUE(target.holds(c.typed)) << target.text();
  }
}

// A modifier the viewer holds changes its own keys, not typed text; after the text it holds
// again.
TEST_F(WlrootsInputTest, TypedTextIgnoresHeldModifiersWhichHoldAgainAfter) {
  send(keyCommand(16, true));
  send(textCommand("ab"));
  tap(67);
  send(keyCommand(16, false));
  tap(67);
  EXPECT_TRUE(target.holds("abCc")) << target.text();
}

TEST_F(WlrootsInputTest, KeypadCodesGiveDigits) {
  for (int code = 96; code <= 105; ++code) tap(code);
  EXPECT_TRUE(target.holds("0123456789")) << target.text();
}

// The browser repeats a held key with keydowns of its own; the clients add nothing.
TEST_F(WlrootsInputTest, EachKeydownTypesOnceAndAHeldKeyNoMore) {
  for (int i = 0; i < 3; ++i) send(keyCommand(65, true));
  EXPECT_TRUE(target.holds("aaa")) << target.text();
  // Far past the clients' repeat delay.
  spinFor(1.5);
  send(keyCommand(65, false));
  spinFor(0.2);
  EXPECT_EQ(target.text(), "aaa");
}

TEST_F(WlrootsInputTest, HeldKeysAndButtonsAreLetGoAtTheStop) {
  send(keyCommand(16, true));
  send(R"({"t":"down","btn":1,"px":50,"py":60})");
  ASSERT_TRUE(
      spinUntil([&] { return pressesOf(GDK_KEY_Shift_L) == 1 && !target.seen.buttons.empty(); }));
  input.release();
  ASSERT_TRUE(spinUntil([&] { return target.seen.buttons.size() == 2; }));
  EXPECT_FALSE(target.seen.buttons[1].down);
  EXPECT_DOUBLE_EQ(target.seen.buttons[1].x, 50);
  ASSERT_TRUE(spinUntil(
      [&] { return target.seen.keys.back() == std::make_pair(unsigned{GDK_KEY_Shift_L}, false); }));
  // Shift is up for the compositor too: a letter key is lower case.
  tap(65);
  EXPECT_TRUE(target.holds("a")) << target.text();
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
  EXPECT_LE(settled.size(), ideographs(native::WlrootsInputEvents::stepsPerTurn).size());
  EXPECT_GT(settled.size(), 0u);
  // What is sent after the stop goes out at once.
  target.clear();
  send(textCommand("ok"));
  EXPECT_TRUE(target.holds("ok")) << target.text();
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

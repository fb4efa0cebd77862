#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "input/remote_input.h"
#include "lagging_keys.h"
#include "platform/linux/input/input_steps.h"
#include "platform/linux/x11/typist.h"
#include "platform/linux/x11/xtest_input_events.h"
#include "qt_text_window.h"
#include "remote_commands.h"
#include "text_view.h"
#include "x_recorder.h"

// After every other header: Xlib's macros would clash with them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace velto::testing {
namespace {

std::string printableAscii() {
  std::string text;
  for (char c = ' '; c <= '~'; ++c) text += c;
  return text;
}

struct TypingCase {
  const char* name;
  std::string typed;
  std::string expected;
};

std::vector<TypingCase> typingCases() {
  return {
      {"letters and shifted symbols", "aB1!", "aB1!"},
      {"lower case under modifiers", "ab v", "ab v"},
      {"CR LF is one line break", "x\r\ny\nz", "x\ny\nz"},
      {"every printable ASCII character", printableAscii(), printableAscii()},
      {"Latin-1 and other Latin", "héllo wörld ñ ß Æ ÿ ĳ ő", "héllo wörld ñ ß Æ ÿ ĳ ő"},
      {"scripts", "Ωμέγα Привет 日本語 한국어 עברית العربية",
       "Ωμέγα Привет 日本語 한국어 עברית العربية"},
      {"combining marks", "e\u0301 a\u0308 n\u0303 \u1100\u1161",
       "e\u0301 a\u0308 n\u0303 \u1100\u1161"},
      {"emoji with ZWJ, flags, tones and keycaps",
       "👩‍👩‍👧‍👦 🇩🇪🇯🇵 👍🏽 1️⃣ ❤️",
       "👩‍👩‍👧‍👦 🇩🇪🇯🇵 👍🏽 1️⃣ ❤️"},
  };
}

// The state of this desktop that typed text must not depend on.
enum class HostState { plain, capsLock, numLock, viewerShift, viewerControl, localShift };

std::string nameOf(HostState state) {
  switch (state) {
    case HostState::plain:
      return "Plain";
    case HostState::capsLock:
      return "CapsLockOn";
    case HostState::numLock:
      return "NumLockOn";
    case HostState::viewerShift:
      return "ViewerHoldsShift";
    case HostState::viewerControl:
      return "ViewerHoldsControl";
    case HostState::localShift:
      return "LocalUserHoldsShift";
  }
  return "";
}

// Another client of the desktop: the local user's keyboard and its locks.
class LocalKeyboard {
 public:
  LocalKeyboard() : display(XOpenDisplay(nullptr)) {}
  ~LocalKeyboard() {
    lock(LockMask | Mod2Mask, 0);
    XCloseDisplay(display);
  }
  void lock(unsigned affect, unsigned values) {
    XkbLockModifiers(display, XkbUseCoreKbd, affect, values);
    XSync(display, False);
  }
  void hold(KeySym keysym, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down, CurrentTime);
    XSync(display, False);
  }
  unsigned lockedModifiers() {
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return state.locked_mods;
  }
  Display* const display;
};

// A real text view in a window of its own that has the keyboard focus.
class TextField {
 public:
  TextField() {
    linuxPlatform();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(view);
  }
  ~TextField() { gtk_widget_destroy(window); }
  bool focused() {
    // Without a window manager the focus is given only to a window that is already mapped.
    return spinUntil(
        [&] {
          if (gtk_widget_get_mapped(window)) gtk_window_present(GTK_WINDOW(window));
          return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(view);
        },
        10);
  }
  std::string text() { return textViewText(view); }
  bool holds(const std::string& expected, double seconds = 20) {
    return spinUntil([&] { return text() == expected; }, seconds);
  }
  void clear() { gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "", 0); }

 private:
  GtkWidget* window;
  GtkWidget* view;
};

class TypingTest : public ::testing::TestWithParam<HostState> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(field.focused());
    switch (GetParam()) {
      case HostState::capsLock:
        local.lock(LockMask, LockMask);
        break;
      case HostState::numLock:
        local.lock(Mod2Mask, Mod2Mask);
        break;
      case HostState::viewerShift:
        send(keyCommand(16, true));
        break;
      case HostState::viewerControl:
        send(keyCommand(17, true));
        break;
      case HostState::localShift:
        local.hold(XK_Shift_L, true);
        break;
      case HostState::plain:
        break;
    }
  }
  void TearDown() override {
    if (GetParam() == HostState::localShift) local.hold(XK_Shift_L, false);
    input.release();
  }
  void send(const std::string& command) { input.apply(command, {1920, 1080}); }

  LocalKeyboard local;
  TextField field;
  RemoteInput input{linuxPlatform().platform()};
};

TEST_P(TypingTest, TextArrivesExactlyAsTyped) {
  const unsigned locksBefore = local.lockedModifiers();
  for (const TypingCase& c : typingCases()) {
    SCOPED_TRACE(c.name);
    field.clear();
    send(textCommand(c.typed));
    EXPECT_TRUE(field.holds(c.expected)) << field.text();
  }
  // The locks the host had are its own again.
  EXPECT_TRUE(spinUntil([&] { return local.lockedModifiers() == locksBefore; }, 5));
}

INSTANTIATE_TEST_SUITE_P(HostStates, TypingTest,
                         ::testing::Values(HostState::plain, HostState::capsLock,
                                           HostState::numLock, HostState::viewerShift,
                                           HostState::viewerControl, HostState::localShift),
                         [](const auto& info) { return nameOf(info.param); });

class KeyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(field.focused()); }
  void TearDown() override { input.release(); }
  void send(const std::string& command) { input.apply(command, {1920, 1080}); }
  void tap(int code) {
    send(keyCommand(code, true));
    send(keyCommand(code, false));
  }

  LocalKeyboard local;
  TextField field;
  RemoteInput input{linuxPlatform().platform()};
};

TEST_F(KeyCommandTest, KeypadCodesGiveDigitsWhateverNumLockIs) {
  for (const unsigned numLock : {0u, unsigned{Mod2Mask}}) {
    SCOPED_TRACE(numLock);
    local.lock(Mod2Mask, numLock);
    field.clear();
    for (int code = 96; code <= 105; ++code) tap(code);
    EXPECT_TRUE(field.holds("0123456789")) << field.text();
    EXPECT_EQ(local.lockedModifiers() & Mod2Mask, numLock);
  }
}

// The server repeats no key held from afar, yet the key repeats for the local user as before.
TEST_F(KeyCommandTest, AKeyHeldFromAfarStillRepeatsForTheLocalUser) {
  send(keyCommand(65, true));
  EXPECT_TRUE(field.holds("a")) << field.text();
  spinFor(1.5);
  send(keyCommand(65, false));
  XKeyboardState state{};
  XGetKeyboardControl(local.display, &state);
  const KeyCode a = XKeysymToKeycode(local.display, XK_a);
  EXPECT_TRUE(state.auto_repeats[a / 8] & (1 << (a % 8)));
}

// Real text on several scripts, with capitals: far more distinct characters outside the keymap
// than the spare keys have slots.
const std::string manyScripts =
    "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. ΞΕΣΚΕΠΑΖΩ ΤΗΝ ΨΥΧΟΦΘΟΡΑ ΒΔΕΛΥΓΜΙΑ. "
    "Съешь же ещё этих мягких французских булок, да выпей же чаю. "
    "我能吞下玻璃而不伤身体。私はガラスを食べられます。";

// Another X client on a connection of its own that takes `lag` over every event it handles
// and looks each key up in the server's map only then, as a busy application does.
class KeyReader {
 public:
  struct Options {
    std::chrono::milliseconds lag{0};
    bool answersPings = false;
    // Speaks the core protocol only, as clients built without XKB do.
    bool coreOnly = false;
    // Takes in a map change only once it handled the events that came with it, or on a ping,
    // as a client that reloads its map in a task of its own does (Chromium).
    bool readsMapLate = false;
  };
  explicit KeyReader(Options options)
      : options(options), recorder(0, 0, 300, 200, options.coreOnly) {
    Display* display = recorder.connection();
    protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    ping = XInternAtom(display, "_NET_WM_PING", False);
    if (options.answersPings) XSetWMProtocols(display, recorder.window(), &ping, 1);
    XSync(display, False);
    worker = std::thread([this] { run(); });
  }
  ~KeyReader() {
    stopping = true;
    worker.join();
    if (map) XkbFreeKeyboard(map, 0, True);
  }
  std::string text() {
    std::lock_guard lock(mutex);
    return received;
  }

 private:
  void answer(XEvent& event) {
    Display* display = recorder.connection();
    event.xclient.window = DefaultRootWindow(display);
    XSendEvent(display, event.xclient.window, False,
               SubstructureNotifyMask | SubstructureRedirectMask, &event);
  }
  void read(XEvent& event) {
    KeySym keysym = NoSymbol;
    if (options.coreOnly) {
      char bytes[16];
      XLookupString(&event.xkey, bytes, sizeof bytes, &keysym, nullptr);
    } else {
      // The server's map as it is now, or as last taken in when reading late, whatever Xlib's
      // copy of it says.
      XkbDescPtr xkb = options.readsMapLate
                           ? map
                           : XkbGetMap(event.xkey.display, XkbAllClientInfoMask, XkbUseCoreKbd);
      unsigned consumed = 0;
      XkbTranslateKeyCode(xkb, static_cast<KeyCode>(event.xkey.keycode), event.xkey.state,
                          &consumed, &keysym);
      if (!options.readsMapLate) XkbFreeKeyboard(xkb, 0, True);
    }
    const std::uint32_t point = keysym == XK_Return ? '\n' : gdk_keyval_to_unicode(keysym);
    if (point == 0) return;
    char utf8[8] = {};
    g_unichar_to_utf8(point, utf8);
    std::lock_guard lock(mutex);
    received += utf8;
  }
  void catchUp(Display* display) {
    if (!options.readsMapLate || (map && !mapChanged)) return;
    if (map) XkbFreeKeyboard(map, 0, True);
    map = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
    mapChanged = false;
  }
  void run() {
    Display* display = recorder.connection();
    catchUp(display);
    while (!stopping) {
      if (!XPending(display)) {
        catchUp(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      XEvent event;
      XNextEvent(display, &event);
      std::this_thread::sleep_for(options.lag);
      if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        mapChanged = true;
      }
      if (event.type == KeyPress) read(event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == ping) {
        catchUp(display);
        answer(event);
      }
    }
  }

  Options options;
  XRecorder recorder;
  Atom protocols;
  Atom ping;
  std::thread worker;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::string received;
  XkbDescPtr map = nullptr;
  bool mapChanged = false;
};

// The text view of this process, made to take `lag` over each key event. GDK reads the next X
// event only once it handled the one before, so it looks keys up late too.
class LaggingTextField : public TextField {
 public:
  explicit LaggingTextField(std::chrono::milliseconds lag) : lagging(lag) {}

 private:
  LaggingKeys lagging;
};

struct LagCase {
  const char* name;
  std::chrono::milliseconds lag;
  std::string text;
};

TEST(LaggingClientTest, GtkViewGetsEveryCharacterOfSpareKeys) {
  const LagCase cases[] = {
      {"10 ms per event", std::chrono::milliseconds(10), manyScripts},
      {"20 ms per event", std::chrono::milliseconds(20), manyScripts},
  };
  for (const LagCase& c : cases) {
    SCOPED_TRACE(c.name);
    LaggingTextField field(c.lag);
    ASSERT_TRUE(field.focused());
    RemoteInput input{linuxPlatform().platform()};
    input.apply(textCommand(c.text), {1920, 1080});
    EXPECT_TRUE(field.holds(c.text, 60)) << field.text();
  }
}

TEST(LaggingClientTest, XlibClientGetsEveryCharacterOfSpareKeys) {
  struct Case {
    LagCase lag;
    bool answersPings;
    bool readsMapLate = false;
  };
  const Case cases[] = {
      {{"answers pings, 10 ms per event", std::chrono::milliseconds(10), manyScripts}, true},
      {{"answers pings, 20 ms per event", std::chrono::milliseconds(20), manyScripts}, true},
      // Without pings the settle time has to do: for more characters than slots only for a
      // client that keeps up, for a text whose characters all fit the slots at any lag.
      {{"answers no ping, no lag", std::chrono::milliseconds(0), manyScripts}, false},
      {{"answers no ping, 500 ms per event", std::chrono::milliseconds(500), "aa€ü日本x"}, false},
      {{"answers pings, takes in map changes late, 10 ms per event", std::chrono::milliseconds(10),
        manyScripts},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lag.name);
    KeyReader client(
        {.lag = c.lag.lag, .answersPings = c.answersPings, .readsMapLate = c.readsMapLate});
    RemoteInput input{linuxPlatform().platform()};
    input.apply(textCommand(c.lag.text), {1920, 1080});
    EXPECT_TRUE(spinUntil([&] { return client.text() == c.lag.text; }, 60)) << client.text();
  }
}

// Qt reads the server's map anew on each map change it handles, so it must have handled the
// taps on a slot before that slot changes; and it takes the keyboard's state from the server
// at its first key event, so a capital first must not find Shift gone by then.
TEST(LaggingClientTest, QtEditorGetsEveryCharacterOfSpareKeys) {
  const LagCase cases[] = {
      {"a new window, a capital first", std::chrono::milliseconds(0), "All Ab AB aB"},
      {"10 ms per key event", std::chrono::milliseconds(10), manyScripts},
      {"20 ms per key event", std::chrono::milliseconds(20), manyScripts},
  };
  for (const LagCase& c : cases) {
    SCOPED_TRACE(c.name);
    QtTextWindow editor({.lagMilliseconds = static_cast<int>(c.lag.count())});
    ASSERT_TRUE(spinUntil([&] { return editor.ready(); }, 30));
    RemoteInput input{linuxPlatform().platform()};
    input.apply(textCommand(c.text), {1920, 1080});
    EXPECT_TRUE(spinUntil([&] { return editor.text() == c.text; }, 60)) << editor.text();
  }
}

// Without XKB a key of one keysym is read by the core case rule, so a capital would arrive
// in lower case; and a key's second group only where a modifier holds Mode_switch. The text
// needs more slots than the first groups of the spare keys have.
TEST(CoreProtocolClientTest, GetsCapitalsOutsideLatin1) {
  const std::string text =
      "Το ΩΜΈΓΑ Ξ Ψ Привет ЖЁЛТЫЙ Ŋ Ő ſ ﬁ ΞΕΣΚΕΠΑΖΩ ΤΗΝ ΨΥΧΟΦΘΟΡΑ ΒΔΕΛΥΓΜΙΑ ЩЮЯ ЂЋЏ";
  KeyReader client({.coreOnly = true});
  RemoteInput input{linuxPlatform().platform()};
  input.apply(textCommand(text), {1920, 1080});
  EXPECT_TRUE(spinUntil([&] { return client.text() == text; }, 20)) << client.text();
}

// More characters than the first group of the spare keys holds, so that spaces and stops are
// typed while the second group is in effect: a client without XKB reads a key of one group
// through its list of keysyms, which must give it the same in either group.
TEST(CoreProtocolClientTest, GetsTheLayoutsKeysWhileTheSecondGroupIsInEffect) {
  const std::string text =
      "Τάχιστη αλώπηξ βαφής ψημένη γη, δρασκελίζει υπέρ νωθρού κυνός. Съешь же ещё этих мягких "
      "французских булок, да выпей же чаю. Ξ Ж; Ψ Ё!";
  KeyReader client({.coreOnly = true});
  RemoteInput input{linuxPlatform().platform()};
  input.apply(textCommand(text), {1920, 1080});
  EXPECT_TRUE(spinUntil([&] { return client.text() == text; }, 20)) << client.text();
}

// The user's own layouts carry legacy keysyms (Cyrillic_a), which type the same characters as
// the Unicode ones. The layout changes right after the viewer's last text stopped, so the map
// of before must not be used.
TEST(UserLayoutTest, RussianOnUsRuTypesWithoutAnyKeymapChange) {
  {
    KeyReader client({.answersPings = true});
    RemoteInput input{linuxPlatform().platform()};
    input.apply(textCommand("ЖЁЛ"), {1920, 1080});
    ASSERT_TRUE(spinUntil([&] { return client.text() == "ЖЁЛ"; }, 20)) << client.text();
  }
  ASSERT_EQ(std::system("setxkbmap -layout us,ru"), 0);
  const std::string text = "Съешь же ещё этих мягких французских булок, да выпей же чаю.";
  {
    XRecorder recorder(0, 0, 300, 200);
    RemoteInput input{linuxPlatform().platform()};
    input.apply(textCommand(text), {1920, 1080});
    std::string typed;
    EXPECT_TRUE(spinUntil(
        [&] {
          recorder.read();
          typed.clear();
          char utf8[8];
          for (const auto& press : recorder.of(KeyPress))
            typed.append(utf8, g_unichar_to_utf8(gdk_keyval_to_unicode(press.keysym), utf8));
          return typed == text;
        },
        20))
        << typed;
    EXPECT_EQ(recorder.mappingChanges, 0);
  }
  EXPECT_EQ(std::system("setxkbmap -layout us"), 0);
}

// The viewer's last commands wait behind a long text when the share stops.
TEST(StopTest, NothingThatWaitedReachesTheDesktopAfterTheStop) {
  XRecorder recorder(0, 0, 400, 300);
  RemoteInput input{linuxPlatform().platform()};
  input.apply(textCommand(ideographs(600) + "echo TYPED-AFTER-STOP\n"), {1920, 1080});
  input.apply(keyCommand(16, true), {1920, 1080});
  input.apply(R"({"t":"down","btn":1,"px":100,"py":100})", {1920, 1080});
  spinFor(0.3);
  input.release();
  XSync(gdk_x11_display_get_xdisplay(gdk_display_get_default()), False);
  XSync(recorder.connection(), False);
  recorder.read();
  const std::size_t atStop = recorder.events.size();
  // Longer than a spare key takes to settle, so anything still queued would come out.
  spinFor(2 * native::Typist::settleSeconds + 0.5);
  recorder.read();
  const std::vector<XRecorder::Event> after(recorder.events.begin() + atStop,
                                            recorder.events.end());
  EXPECT_TRUE(after.empty()) << after.size() << " events after the stop";
  EXPECT_TRUE(recorder.of(ButtonPress).empty());
  EXPECT_LT(recorder.of(KeyPress).size(), 600u);
  for (const auto& press : recorder.of(KeyPress)) EXPECT_NE(press.keysym, XK_Shift_L);
}

TEST(StopTest, WaitingInputIsBoundedAndEmptiedByTheStop) {
  auto& events = dynamic_cast<native::XTestInputEvents&>(linuxPlatform().platform().input);
  RemoteInput input{linuxPlatform().platform()};
  const std::string command = textCommand(ideographs(20000));
  for (int i = 0; i < 100; ++i) input.apply(command, {1920, 1080});
  EXPECT_LE(events.waiting(), InputEvents::mostWaiting);
  EXPECT_GT(events.waiting(), InputEvents::mostWaiting - 20000);
  input.release();
  EXPECT_EQ(events.waiting(), 0u);
}

// Releases still get in past the bound, so that nothing stays held, but a flood of them (a
// click is a press and then a release) does not grow the backlog without end.
TEST(StopTest, AFloodOfReleasesIsBoundedToo) {
  auto& events = dynamic_cast<native::XTestInputEvents&>(linuxPlatform().platform().input);
  RemoteInput input{linuxPlatform().platform()};
  const std::string command = textCommand(ideographs(20000));
  for (int i = 0; i < 4; ++i) input.apply(command, {1920, 1080});
  for (int i = 0; i < 10000; ++i) {
    input.apply(R"({"t":"click","btn":1,"px":10,"py":10})", {1920, 1080});
    input.apply(keyCommand(0, false), {1920, 1080});
  }
  EXPECT_LE(events.waiting(), InputEvents::mostWaiting + native::InputBacklog::releaseRoom);
  EXPECT_GT(events.waiting(), InputEvents::mostWaiting);
  input.release();
  EXPECT_EQ(events.waiting(), 0u);
}

}  // namespace
}  // namespace velto::testing

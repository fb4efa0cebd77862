#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "capture_support.h"
#include "desktop_support.h"
#include "host_page.h"
#include "mutter_desk.h"
#include "mutter_display.h"
#include "platform/defaults.h"
#include "platform/linux/desktop/webkit_view.h"
#include "platform/linux/wayland/portal/portal_screen_capture.h"
#include "screen/screen.h"

// The real host as a client of a real compositor: headless mutter with GNOME's portals,
// whose dialogs the tests answer as a user would.
namespace velto::testing {
namespace {

constexpr std::uint32_t pageColour = 0xff2080;

// Another Wayland client that puts `text` on the clipboard, for as long as it lives.
class ClipboardOwner {
 public:
  explicit ClipboardOwner(const std::string& text) {
    const std::string owner = besideThisProgram(VELTO_CLIPBOARD_OWNER);
    gchar* argv[] = {const_cast<gchar*>(owner.c_str()), const_cast<gchar*>(text.c_str()), nullptr};
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, nullptr, &out, nullptr, nullptr))
      return;
    output = g_io_channel_unix_new(out);
    g_io_channel_set_close_on_unref(output, TRUE);
    g_io_channel_set_flags(output, G_IO_FLAG_NONBLOCK, nullptr);
  }
  ~ClipboardOwner() {
    if (output) g_io_channel_unref(output);
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // Whether it has said the text is set.
  bool set() {
    gchar* line = nullptr;
    if (output &&
        g_io_channel_read_line(output, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL)
      said += line;
    g_free(line);
    return said == "set\n";
  }

 private:
  GPid pid = 0;
  GIOChannel* output = nullptr;
  std::string said;
};

class WaylandHostTest : public HostPageTest {
 protected:
  void TearDown() override {
    evaluate(mainTab(), "(AndroidApp.stopShare(), 1)");
    HostPageTest::TearDown();
  }
  GtkWidget* view() { return GTK_WIDGET(static_cast<native::WebKitView&>(*mainTab().web).view()); }
  std::string states() { return evaluate(mainTab(), "events.shareStates"); }
  int frames() {
    const std::string count = evaluate(mainTab(), "events.frameCount");
    return count == "<error>" ? -1 : std::stoi(count);
  }
  std::optional<Picture> lastFrame() {
    const std::string quoted = evaluate(mainTab(), "events.frames[events.frames.length - 1]");
    if (quoted.size() < 2) return std::nullopt;
    gsize length = 0;
    guchar* bytes = g_base64_decode(quoted.substr(1, quoted.size() - 2).c_str(), &length);
    const std::vector<unsigned char> jpeg(bytes, bytes + length);
    g_free(bytes);
    return decodeJpeg(jpeg);
  }
};

TEST_F(WaylandHostTest, HostIsAWaylandClientWhosePageReachesTheBridge) {
  EXPECT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
  EXPECT_EQ(evaluate(mainTab(), "startFacts.bridge"), "\"object\"");
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.platform()"), "\"mac\"");
}

// The page shares the monitor it is shown on, once the user shares it in the portal's
// dialog, and a frame shows the page's own view, unscaled at this monitor size.
TEST_F(WaylandHostTest, SharedFrameShowsThePage) {
  ASSERT_EQ(evaluate(mainTab(), "(document.body.style.background = '#ff2080', 1)"), "1");
  ASSERT_EQ(evaluate(mainTab(), "(window.ackFrames = true, AndroidApp.startShare(), 1)"), "1");
  Desk desk;
  ASSERT_TRUE(approveDialog(desk, false));
  ASSERT_TRUE(spinUntil([&] { return states() == "[true]" && frames() >= 1; }, 15)) << states();
  const Extent screen = monitor();
  const Size size = Screen::frameSize({0, 0, 0, screen.width, screen.height});
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.shareSize()"),
            "\"" + std::to_string(static_cast<int>(size.width)) + "," +
                std::to_string(static_cast<int>(size.height)) + "\"");
  const double scale = size.width / screen.width;
  const int viewWidth = static_cast<int>(gtk_widget_get_allocated_width(view()) * scale);
  const int viewHeight = static_cast<int>(gtk_widget_get_allocated_height(view()) * scale);
  Box box;
  // The first frame may show the page before it painted the colour.
  spinUntil(
      [&] {
        const auto frame = lastFrame();
        if (!frame) return false;
        EXPECT_EQ(frame->width, static_cast<int>(size.width));
        EXPECT_EQ(frame->height, static_cast<int>(size.height));
        box = boxOf(*frame, pageColour);
        return std::abs(box.width() - viewWidth) <= 4 && std::abs(box.height() - viewHeight) <= 4;
      },
      10);
  EXPECT_NEAR(box.width(), viewWidth, 4);
  EXPECT_NEAR(box.height(), viewHeight, 4);
}

// The version of the desktop portal's RemoteDesktop interface: 2 remembers a grant of screen
// and input together (GNOME 48), 1 asks at every share (GNOME 43).
unsigned remoteDesktopVersion() {
  GVariant* reply = g_dbus_connection_call_sync(
      sessionBus(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.portal.RemoteDesktop", "version"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return 0;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const unsigned version = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return version;
}

// The whole loop: the page shares its screen with remote interaction allowed in the dialog,
// and drives its own controls through remoteInput, in the frame's coordinates (the
// monitor's here). The session's first pointer event and first key count: nothing warms it up.
class RemoteLoopTest : public WaylandHostTest {
 protected:
  void SetUp() override {
    // Each test starts as a user who never granted remote input, whose first share asks.
    linuxPlatform().platform().defaults.setString(
        native::PortalScreenCapture::remoteRestoreTokenKey, "");
    WaylandHostTest::SetUp();
    ASSERT_TRUE(showPage("input.html", "window.inputPage === true"));
    ASSERT_EQ(evaluate(mainTab(), "(document.body.style.background = '#ff2080', 1)"), "1");
    share(true);
  }
  // Starts a share; `dialog` when the portal's dialog is to be answered first.
  void share(bool dialog) {
    ASSERT_EQ(evaluate(mainTab(), "(seen.share = null, AndroidApp.startShare(), 1)"), "1");
    if (dialog) {
      ASSERT_TRUE(approveDialog(desk, true));
    }
    ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "seen.share") != "null"; }, 15));
    ASSERT_EQ(evaluate(mainTab(), "seen.share"), "true");
    ASSERT_EQ(evaluate(mainTab(), "AndroidApp.touchAllowed()"), "true");
    // Where the page is on the monitor, once the dialog has gone from above it.
    const double scale = deskScale();
    ASSERT_TRUE(spinUntil(
        [&] {
          const auto shot = desk.screenshot();
          if (shot) page = boxOf(*shot, pageColour);
          return std::abs(page.width() - gtk_widget_get_allocated_width(view()) * scale) <=
                     2 * scale &&
                 std::abs(page.height() - gtk_widget_get_allocated_height(view()) * scale) <=
                     2 * scale;
        },
        10));
  }
  bool send(const std::string& command) {
    return evaluate(mainTab(), "(AndroidApp.remoteInput(" + jsString(command) + "), 1)") == "1";
  }
  // The "px" and "py" members that point at element `id`.
  std::string at(const std::string& id) {
    double x = 0, y = 0;
    EXPECT_EQ(
        std::sscanf(evaluate(mainTab(), "centreOf('" + id + "')").c_str(), "[%lf,%lf]", &x, &y), 2);
    return "\"px\":" + std::to_string(page.left + std::lround(x)) +
           ",\"py\":" + std::to_string(page.top + std::lround(y));
  }
  std::string field() { return evaluate(mainTab(), "document.getElementById('field').value"); }

  Desk desk;
  Box page;
};

TEST_F(RemoteLoopTest, ClickPressesTheButton) {
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("press") + "}"));
  EXPECT_TRUE(spinUntil([&] { return evaluate(mainTab(), "seen.clicks.length") == "1"; }, 10));
}

// Where the desktop remembers the grant of screen and input (RemoteDesktop version 2, GNOME
// 48), the next share starts without a dialog, and its input works; GNOME 43 asks again.
TEST_F(RemoteLoopTest, ASecondShareStartsWithoutADialogWhereTheDesktopRemembers) {
  const bool remembers = remoteDesktopVersion() >= 2;
  ASSERT_EQ(evaluate(mainTab(), "(AndroidApp.stopShare(), 1)"), "1");
  spinFor(0.5);
  // Unanswered, a dialog would keep the share from starting.
  share(!remembers);
  // Whether a share may start without asking, as the desktop answers it.
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.screenAllowed()"), remembers ? "true" : "false");
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("press") + "}"));
  EXPECT_TRUE(spinUntil([&] { return evaluate(mainTab(), "seen.clicks.length") == "1"; }, 10));
}

// On every scale, with fractional scaling on or off, a press at a point of the frame lands
// within a pixel of that point: the page says where it landed, in its own (logical) pixels,
// which the monitor shows at its scale and the frame at the ratio of its size to the monitor's.
TEST_F(RemoteLoopTest, PressLandsOnTheFramePointMeant) {
  int frameWidth = 0, frameHeight = 0;
  ASSERT_EQ(std::sscanf(evaluate(mainTab(), "AndroidApp.shareSize()").c_str(), "\"%d,%d\"",
                        &frameWidth, &frameHeight),
            2);
  const double framePerPixel = frameWidth / static_cast<double>(monitor().width);
  const double scale = deskScale();
  const int width = gtk_widget_get_allocated_width(view());
  const int height = gtk_widget_get_allocated_height(view());
  const std::pair<int, int> points[] = {
      {30, 20}, {width / 2, height / 2}, {width - 30, height - 20}};
  for (std::size_t i = 0; i < std::size(points); ++i) {
    const auto [pageX, pageY] = points[i];
    const long x = std::lround((page.left + pageX * scale) * framePerPixel);
    const long y = std::lround((page.top + pageY * scale) * framePerPixel);
    SCOPED_TRACE("frame point " + std::to_string(x) + "," + std::to_string(y));
    const std::string at = "\"px\":" + std::to_string(x) + ",\"py\":" + std::to_string(y);
    ASSERT_TRUE(send("{\"t\":\"down\",\"btn\":1," + at + "}"));
    ASSERT_TRUE(send("{\"t\":\"up\",\"btn\":1," + at + "}"));
    const std::string count = std::to_string(i + 1);
    ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "seen.downs.length") == count; }, 10))
        << evaluate(mainTab(), "seen.downs");
    double landedX = 0, landedY = 0;
    const std::string landed = evaluate(mainTab(), "seen.downs[" + std::to_string(i) + "]");
    ASSERT_EQ(std::sscanf(landed.c_str(), "[%lf,%lf]", &landedX, &landedY), 2) << landed;
    EXPECT_NEAR(landedX, pageX, 1.0);
    EXPECT_NEAR(landedY, pageY, 1.0);
  }
}

// Mutter types a keysym only through a key of the session's keymap (US here), pressing Shift
// itself for a shifted one: every character on it arrives exactly, Shift let go after each,
// while one the keymap lacks is skipped by mutter without disturbing the rest.
TEST_F(RemoteLoopTest, TextOnTheKeymapArrivesExactly) {
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("field") + "}"));
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "document.activeElement.id") == "\"field\""; }, 10));
  const std::string text = "Hello, World! {x: \"1 + 2\"} ~@#$%^&*()_|?<> hello world";
  ASSERT_TRUE(send("{\"t\":\"text\",\"s\":" + jsString(text) + "}"));
  EXPECT_TRUE(spinUntil([&] { return field() == jsString(text); }, 10)) << field();
  ASSERT_TRUE(send("{\"t\":\"text\",\"s\":" + jsString("aü€世👋b") + "}"));
  EXPECT_TRUE(spinUntil([&] { return field() == jsString(text + "ab"); }, 10)) << field();
}

// A lock key of the desktop's own keyboard, on for as long as this lives.
class LockedOnDesk {
 public:
  LockedOnDesk(Desk& desk, unsigned long keysym) : desk(desk), keysym(keysym) { tap(); }
  ~LockedOnDesk() { tap(); }
  LockedOnDesk(const LockedOnDesk&) = delete;
  LockedOnDesk& operator=(const LockedOnDesk&) = delete;

 private:
  void tap() {
    desk.key(keysym, true);
    desk.key(keysym, false);
  }
  Desk& desk;
  unsigned long keysym;
};

// As on X11, text is typed as written whatever the viewer holds down (held again after it)
// and whatever lock the desktop's own keyboard has on.
TEST_F(RemoteLoopTest, TextIgnoresHeldModifiersAndLocks) {
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("field") + "}"));
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "document.activeElement.id") == "\"field\""; }, 10));
  ASSERT_TRUE(send("{\"t\":\"keydown\",\"code\":16}"));
  ASSERT_TRUE(send("{\"t\":\"text\",\"s\":\"aB1\"}"));
  ASSERT_TRUE(send("{\"t\":\"keydown\",\"code\":65}"));
  ASSERT_TRUE(send("{\"t\":\"keyup\",\"code\":65}"));
  ASSERT_TRUE(send("{\"t\":\"keyup\",\"code\":16}"));
  EXPECT_TRUE(spinUntil([&] { return field() == "\"aB1A\""; }, 10)) << field();
  const LockedOnDesk capsLock(desk, 0xffe5);
  // The lock reaches the host as an event of its own; a viewer types after it has.
  ASSERT_TRUE(spinUntil(
      [] {
        return gdk_keymap_get_caps_lock_state(
            gdk_keymap_get_for_display(gdk_display_get_default()));
      },
      10));
  ASSERT_TRUE(send("{\"t\":\"text\",\"s\":\"cD2\"}"));
  EXPECT_TRUE(spinUntil([&] { return field() == "\"aB1AcD2\""; }, 10)) << field();
}

// Wheel steps scroll the way the viewer turned the wheel, on both axes, as on X11.
TEST_F(RemoteLoopTest, WheelStepsScrollTheBoxTheViewersWay) {
  const auto scrolled = [&](const char* side) {
    return std::stod(evaluate(mainTab(), std::string("document.getElementById('box').") + side));
  };
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "window.painted === true") == "true"; }));
  for (const char* axis : {"dy", "dx"}) {
    SCOPED_TRACE(axis);
    const char* side = axis == std::string("dy") ? "scrollTop" : "scrollLeft";
    const auto wheel = [&](int steps) {
      return send("{\"t\":\"wheel\",\"" + std::string(axis) + "\":" + std::to_string(steps) + "," +
                  at("box") + "}");
    };
    ASSERT_TRUE(wheel(2));
    ASSERT_TRUE(spinUntil([&] { return scrolled(side) > 0; }, 10)) << scrolled(side);
    spinFor(0.5);
    const double forward = scrolled(side);
    ASSERT_TRUE(wheel(-1));
    EXPECT_TRUE(spinUntil([&] { return scrolled(side) < forward; }, 10)) << scrolled(side);
  }
}

// Keypad keys give digits whatever the desktop's Num Lock, as on X11.
TEST_F(RemoteLoopTest, KeypadKeysGiveDigitsWhateverNumLock) {
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("field") + "}"));
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "document.activeElement.id") == "\"field\""; }, 10));
  const auto keypad = [&](int digit) {
    const std::string code = std::to_string(96 + digit);
    return send("{\"t\":\"keydown\",\"code\":" + code + "}") &&
           send("{\"t\":\"keyup\",\"code\":" + code + "}");
  };
  ASSERT_TRUE(keypad(1));
  EXPECT_TRUE(spinUntil([&] { return field() == "\"1\""; }, 10))
      << field() << evaluate(mainTab(), "JSON.stringify(seen.keys)");
  const LockedOnDesk numLock(desk, 0xff7f);
  ASSERT_TRUE(keypad(2));
  EXPECT_TRUE(spinUntil([&] { return field() == "\"12\""; }, 10)) << field();
}

// The compositor tells the focused client of a new selection: another client's text, in
// any script, reaches the page with onClipChanged, readable from the event on, once the host
// has the focus back; text the page sets reads back.
TEST_F(WaylandHostTest, ClipboardTextOfAnotherClientReachesThePage) {
  ASSERT_EQ(evaluate(mainTab(),
                     "(window.clipTexts = [], "
                     "window.onClipChanged = () => clipTexts.push(AndroidApp.getClipboard()), 1)"),
            "1");
  const std::string text = "Grüße, 世界 ✓ \"quoted\"";
  ClipboardOwner owner(text);
  ASSERT_TRUE(spinUntil([&] { return owner.set(); }, 10));
  EXPECT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "clipTexts.includes(" + jsString(text) + ")") == "true"; },
      10))
      << evaluate(mainTab(), "clipTexts");
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.getClipboard()"), jsString(text));
  EXPECT_EQ(evaluate(mainTab(), "(AndroidApp.setClipboard('Ωμέγα'), AndroidApp.getClipboard())"),
            "\"Ωμέγα\"");
}

// Wayland places windows itself and tells no client where: a saved frame gives the window
// its size even when its origin lies off every monitor, the minimum size holds, and a new
// size is saved beside the old origin, kept for the next X11 session.
// GNOME tells only the focused client of the clipboard, and takes a selection only from it.
// Run first in a process of their own: the host's start-up counts.
class WaylandClipboardTest : public WaylandHostTest {};

// The focus that comes to the host at its start brings it the clipboard's state, which is no
// copy.
TEST_F(WaylandClipboardTest, NothingCopiedIsNoChange) {
  spinFor(2);
  EXPECT_EQ(evaluate(mainTab(), "events.clip"), "0");
}

// While another application's window has the focus, text the page sets does not reach the
// desktop, but the page reads back its own text.
TEST_F(WaylandClipboardTest, ThePagesOwnTextReadsBackWithoutTheFocus) {
  GtkWidget* host = gtk_widget_get_toplevel(view());
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(host)) == TRUE; }, 10));
  Background other({"/usr/bin/python3", "-c",
                    "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; "
                    "w = Gtk.Window(); w.show(); Gtk.main()"});
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(host)) == FALSE; }, 10));
  EXPECT_EQ(evaluate(mainTab(), "(AndroidApp.setClipboard('mine, unfocused'), 1)"), "1");
  spinFor(1);
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.getClipboard()"), "\"mine, unfocused\"");
}

// The shared monitor switched off while the other stays (under VELTO_TEST_SECOND_SCREEN): the
// share ends as failed, though neither mutter nor the portal tells of it.
TEST_F(WaylandHostTest, ShareEndsWhenItsMonitorGoesAway) {
  if (!std::getenv("VELTO_TEST_SECOND_SCREEN")) GTEST_SKIP() << "needs a second monitor";
  ASSERT_EQ(evaluate(mainTab(), "(window.ackFrames = true, AndroidApp.startShare(), 1)"), "1");
  {
    Desk desk;
    // The dialog offers the first monitor, chosen already.
    ASSERT_TRUE(approveDialog(desk, false));
  }
  ASSERT_TRUE(spinUntil([&] { return states() == "[true]" && frames() >= 1; }, 15)) << states();
  ASSERT_EQ(switchToOnlyMeta1(), 0);
  EXPECT_TRUE(spinUntil([&] { return states() == "[true,false]"; }, 15)) << states();
}

TEST(WaylandWindowTest, SavedSizeHoldsAndItsOriginIsKeptForX11) {
  Defaults& defaults = linuxPlatform().platform().defaults;
  defaults.setString("frame main", "5000 4000 900 700");
  auto delegate = std::make_shared<AppDelegate>(linuxPlatform().platform());
  delegate->applicationDidFinishLaunching();
  ASSERT_TRUE(waitForPage(*delegate->tabs.at(0)));
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(
      GTK_WIDGET(static_cast<native::WebKitView&>(*delegate->tabs.at(0)->web).view())));
  const auto size = [&] {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return std::to_string(width) + "x" + std::to_string(height);
  };
  EXPECT_TRUE(spinUntil([&] { return size() == "900x700"; }, 5)) << size();
  gtk_window_resize(window, 1000, 750);
  EXPECT_TRUE(spinUntil([&] { return defaults.string("frame main") == "5000 4000 1000 750"; }, 5))
      << defaults.string("frame main").value_or("");
  gtk_window_resize(window, 100, 100);
  spinFor(0.5);
  EXPECT_EQ(size(), "680x480");
  delegate.reset();
  spinFor(0.2);
}

}  // namespace
}  // namespace velto::testing

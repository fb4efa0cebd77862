#include <fcntl.h>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <utility>

#include "capture_support.h"
#include "clipboard_owner_process.h"
#include "desktop_support.h"
#include "host_page.h"
#include "input_contract.h"
#include "lagging_keys.h"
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

class WaylandHostTest : public HostPageTest {
 protected:
  void TearDown() override {
    if (delegate) evaluate(mainTab(), "(AndroidApp.stopShare(), 1)");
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

// The version of one of the desktop portal's interfaces; 0 where it has none.
unsigned portalVersion(const char* interface) {
  GVariant* reply = g_dbus_connection_call_sync(
      sessionBus(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, "version"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return 0;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const unsigned version = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return version;
}

// 2 remembers a grant of screen and input together (GNOME 48), 1 asks at every share (GNOME 43).
unsigned remoteDesktopVersion() {
  return portalVersion("org.freedesktop.portal.RemoteDesktop");
}

// Another application's window, which takes the focus while it lives.
class OtherWindow {
 public:
  OtherWindow()
      : window({"/usr/bin/python3", "-c",
                "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; "
                "w = Gtk.Window(); w.show(); Gtk.main()"}) {}

 private:
  Background window;
};

// The whole loop: the page shares its screen with remote interaction allowed in the dialog,
// and drives its own controls through remoteInput, in the frame's coordinates (the
// monitor's here). The session's first pointer event and first key count: nothing warms it up.
class RemoteLoopTest : public WaylandHostTest {
 protected:
  void SetUp() override {
    // Each test starts as a user who never granted remote input, whose first share asks.
    if (firstShareAsks()) storeGrant("");
    WaylandHostTest::SetUp();
    ASSERT_TRUE(showPage("input.html", "window.inputPage === true"));
    ASSERT_EQ(evaluate(mainTab(), "(document.body.style.background = '#ff2080', 1)"), "1");
    allowedBeforeSharing = evaluate(mainTab(), "AndroidApp.screenAllowed()");
    share(firstShareAsks());
  }
  virtual bool firstShareAsks() { return true; }
  // The host's own record of the desktop's grant of screen and input.
  static std::optional<std::string> storedGrant() {
    return linuxPlatform().platform().defaults.string(
        native::PortalScreenCapture::remoteRestoreTokenKey);
  }
  static void storeGrant(const std::string& token) {
    linuxPlatform().platform().defaults.setString(
        native::PortalScreenCapture::remoteRestoreTokenKey, token);
  }
  void stopSharing() {
    ASSERT_EQ(evaluate(mainTab(), "(AndroidApp.stopShare(), 1)"), "1");
    spinFor(0.5);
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
  std::string allowedBeforeSharing;
};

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

// Mutter keeps its keymap while it types, Shift pressed for a capital and let go after it, so
// a client that lags behind reads every key as meant.
TEST_F(RemoteLoopTest, LaggingClientGetsTextOnTheKeymapExactly) {
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("field") + "}"));
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "document.activeElement.id") == "\"field\""; }, 10));
  std::string text = "The Quick Brown Fox Jumps Over The Lazy Dog; HELLO, World! ";
  for (char c = ' '; c <= '~'; ++c) text += c;
  std::string typed;
  for (const auto lag : {std::chrono::milliseconds(10), std::chrono::milliseconds(20)}) {
    SCOPED_TRACE(std::to_string(lag.count()) + " ms per key event");
    const LaggingKeys lagging(lag);
    ASSERT_TRUE(send("{\"t\":\"text\",\"s\":" + jsString(text) + "}"));
    typed += text;
    EXPECT_TRUE(spinUntil([&] { return field() == jsString(typed); }, 60)) << field();
  }
}

// Where the restarted host says its share took input, so that a run of no test does not pass.
std::string restartedHostReport() {
  return std::string(g_get_user_runtime_dir()) + "/restarted-host";
}

// A host started anew (this test program again, in a process of its own) finds the grant the
// one before it kept, where the desktop remembers it: its first share starts without a dialog.
TEST_F(RemoteLoopTest, ARestartedHostSharesWithoutADialogWhereTheDesktopRemembers) {
  stopSharing();
  // The page's colour shows only in the new host's window.
  delegate.reset();
  spinFor(0.5);
  Background restarted({besideThisProgram("velto_wayland_tests"),
                        "--gtest_filter=RestartedHostTest.*", "--gtest_brief=1"},
                       {"VELTO_TEST_RESTARTED=1"});
  ASSERT_TRUE(spinUntil([&] { return restarted.exited(); }, 120));
  EXPECT_EQ(restarted.exitStatus(), 0);
  EXPECT_EQ(readFile(restartedHostReport()), "clicked");
}

// The host that test starts: its first share asks only where the desktop does not remember.
class RestartedHostTest : public RemoteLoopTest {
 protected:
  void SetUp() override {
    if (!std::getenv("VELTO_TEST_RESTARTED")) GTEST_SKIP() << "run by a host before it";
    RemoteLoopTest::SetUp();
  }
  bool firstShareAsks() override { return remoteDesktopVersion() < 2; }
};

TEST_F(RestartedHostTest, ItsFirstShareTakesInputAndSaysWhetherItWasAllowed) {
  const bool remembers = remoteDesktopVersion() >= 2;
  EXPECT_EQ(allowedBeforeSharing, remembers ? "true" : "false");
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("press") + "}"));
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "seen.clicks.length") == "1"; }, 10));
  writeFile(restartedHostReport(), "clicked");
}

// The desktop's permission store, where GNOME keeps the grants it remembers.
GVariant* permissionStore(const char* method, GVariant* arguments) {
  return g_dbus_connection_call_sync(
      sessionBus(), "org.freedesktop.impl.portal.PermissionStore",
      "/org/freedesktop/impl/portal/PermissionStore", "org.freedesktop.impl.portal.PermissionStore",
      method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

// A grant the desktop no longer holds, revoked in its permission store or never its own, is no
// grant: screenAllowed says so, the next share asks, and the grant it gives is kept for the one
// after, which starts without a dialog where the desktop remembers. GNOME 43 asks every time.
TEST_F(RemoteLoopTest, AGrantTheDesktopRefusesAsksAgainAndTheNewOneIsKept) {
  const bool remembers = remoteDesktopVersion() >= 2;
  const auto revoke = [](const std::string& token) {
    if (GVariant* reply =
            permissionStore("Delete", g_variant_new("(ss)", "remote-desktop", token.c_str())))
      g_variant_unref(reply);
    return token;
  };
  const auto stale = [](const std::string&) {
    gchar* uuid = g_uuid_string_random();
    const std::string token = uuid;
    g_free(uuid);
    return token;
  };
  for (const auto& [refusal, refuse] :
       {std::pair<const char*, std::function<std::string(const std::string&)>>{"revoked", revoke},
        {"stale", stale}}) {
    SCOPED_TRACE(refusal);
    stopSharing();
    const std::string kept = storedGrant().value_or("");
    EXPECT_EQ(kept.empty(), !remembers);
    storeGrant(refuse(kept));
    EXPECT_EQ(evaluate(mainTab(), "AndroidApp.screenAllowed()"), "false");
    share(true);
    const std::string renewed = storedGrant().value_or("");
    EXPECT_EQ(renewed.empty(), !remembers);
    if (remembers) {
      EXPECT_NE(renewed, kept);
    }
    stopSharing();
    EXPECT_EQ(evaluate(mainTab(), "AndroidApp.screenAllowed()"), remembers ? "true" : "false");
    share(!remembers);
  }
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("press") + "}"));
  EXPECT_TRUE(spinUntil([&] { return evaluate(mainTab(), "seen.clicks.length") == "1"; }, 10));
}

// Where the portal gives the share's session the desktop's clipboard (GNOME 48), the page and
// the other applications trade text during the share while another window has the focus: a
// copy elsewhere reaches the page with onClipChanged, and the page's text reaches the desktop.
TEST_F(RemoteLoopTest, DuringAShareTheClipboardWorksWithoutTheFocus) {
  if (portalVersion("org.freedesktop.portal.Clipboard") == 0)
    GTEST_SKIP() << "the desktop portal has no clipboard (GNOME 43): the focused path stays";
  ASSERT_EQ(evaluate(mainTab(),
                     "(window.clipTexts = [], "
                     "window.onClipChanged = () => clipTexts.push(AndroidApp.getClipboard()), 1)"),
            "1");
  GtkWidget* host = gtk_widget_get_toplevel(view());
  const std::string pasted = std::string(g_get_user_runtime_dir()) + "/pasted";
  std::string set;
  // The share the user allowed in the dialog, then one the desktop started from its grant.
  for (const char* which : {"allowed", "remembered"}) {
    SCOPED_TRACE(which);
    if (which == std::string("remembered")) {
      stopSharing();
      share(remoteDesktopVersion() < 2);
    }
    const OtherWindow other;
    ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(host)) == FALSE; }, 10));
    const std::string copied = "Grüße von drüben, 世界 ✓ " + std::string(which);
    ClipboardOwner owner(copied);
    ASSERT_TRUE(spinUntil([&] { return owner.set(); }, 10));
    EXPECT_TRUE(spinUntil(
        [&] {
          return evaluate(mainTab(), "clipTexts.includes(" + jsString(copied) + ")") == "true";
        },
        10))
        << evaluate(mainTab(), "clipTexts");
    EXPECT_EQ(evaluate(mainTab(), "AndroidApp.getClipboard()"), jsString(copied));

    set = "Ωμέγα, from the page " + std::string(which);
    ASSERT_EQ(evaluate(mainTab(), "(AndroidApp.setClipboard(" + jsString(set) + "), 1)"), "1");
    EXPECT_EQ(evaluate(mainTab(), "AndroidApp.getClipboard()"), jsString(set));
    EXPECT_EQ(shellSpinning("wl-paste --no-newline > '" + pasted + "'"), 0);
    EXPECT_EQ(readFile(pasted), set);
    EXPECT_FALSE(gtk_window_is_active(GTK_WINDOW(host)));
  }
  // The desktop drops the session's text with the share; the page's stays its own.
  stopSharing();
  spinFor(1);
  EXPECT_EQ(evaluate(mainTab(), "AndroidApp.getClipboard()"), jsString(set));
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

GdkKeymap* hostKeymap() {
  return gdk_keymap_get_for_display(gdk_display_get_default());
}

// As on X11, text is typed as written whatever lock the desktop's own keyboard has on, and
// keypad keys give digits whatever its Num Lock.
TEST_F(RemoteLoopTest, TextAndKeypadIgnoreTheDesktopsLocks) {
  ASSERT_TRUE(send("{\"t\":\"click\",\"btn\":1," + at("field") + "}"));
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "document.activeElement.id") == "\"field\""; }, 10));
  {
    const LockedOnDesk capsLock(desk, 0xffe5);
    // The lock reaches the host as an event of its own; a viewer types after it has.
    ASSERT_TRUE(spinUntil([] { return gdk_keymap_get_caps_lock_state(hostKeymap()); }, 10));
    ASSERT_TRUE(send("{\"t\":\"text\",\"s\":\"cD2\"}"));
    EXPECT_TRUE(spinUntil([&] { return field() == "\"cD2\""; }, 10)) << field();
  }
  const LockedOnDesk numLock(desk, 0xff7f);
  ASSERT_TRUE(spinUntil([] { return gdk_keymap_get_num_lock_state(hostKeymap()); }, 10));
  ASSERT_TRUE(send("{\"t\":\"keydown\",\"code\":98}"));
  ASSERT_TRUE(send("{\"t\":\"keyup\",\"code\":98}"));
  EXPECT_TRUE(spinUntil([&] { return field() == "\"cD22\""; }, 10)) << field();
}

// The numbers of a JSON array of numbers.
std::vector<double> numbers(const std::string& array) {
  std::vector<double> values;
  std::istringstream in(array.size() > 2 ? array.substr(1, array.size() - 2) : "");
  for (std::string value; std::getline(in, value, ',');) values.push_back(std::stod(value));
  return values;
}

// The input contract on mutter, through the host's own share: GNOME's portal and the page of
// the host as the client, in its own (logical) pixels, which the monitor shows at its scale and
// the frame at the ratio of its size to the monitor's.
class MutterInput : public RemoteLoopTest {
 protected:
  static constexpr bool typesOffTheLayout = false;
  static constexpr double tolerance = 1;
  static const char* gap(InputCase which) {
    switch (which) {
      case InputCase::stop:
        return "the host lets go only as its share stops, which ends the portal's session: no "
               "key typed after can arrive (PortalInputTest checks the letting go call by call)";
      case InputCase::repeat:
        return "a fault left open: the client repeats a key the viewer holds, as the portal "
               "gives no way to press a key that does not repeat";
      default:
        return nullptr;
    }
  }

  void SetUp() override {
    RemoteLoopTest::SetUp();
    if (HasFatalFailure()) return;
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(evaluate(mainTab(), "AndroidApp.shareSize()").c_str(), "\"%d,%d\"",
                          &width, &height),
              2);
    framePerPixel = width / static_cast<double>(monitor().width);
    ASSERT_TRUE(
        spinUntil([&] { return evaluate(mainTab(), "window.painted === true") == "true"; }));
  }
  void release() {}
  void revoke() { ASSERT_EQ(evaluate(mainTab(), "(AndroidApp.stopShare(), 1)"), "1"); }
  Point toFrame(double x, double y) {
    return {(page.left + x * deskScale()) * framePerPixel,
            (page.top + y * deskScale()) * framePerPixel};
  }
  Rect area() {
    return {page.left * framePerPixel, page.top * framePerPixel, page.width() * framePerPixel,
            page.height() * framePerPixel};
  }
  Point wheelPoint() {
    const auto centre = numbers(evaluate(mainTab(), "centreOf('box')"));
    const Point at = toFrame(centre.at(0), centre.at(1));
    return {std::round(at.x), std::round(at.y)};
  }
  std::optional<Point> pointer() {
    const auto seen = numbers(evaluate(mainTab(), "seen.pointer || []"));
    if (seen.size() != 2) return std::nullopt;
    return toFrame(seen[0], seen[1]);
  }
  // The page's buttons: 0 left, 1 middle, 2 right.
  std::vector<Press> presses() {
    const auto seen = numbers(evaluate(
        mainTab(), "seen.buttons.flatMap(([button, down, x, y]) => [button, down ? 1 : 0, x, y])"));
    std::vector<Press> presses;
    for (std::size_t i = 0; i + 3 < seen.size(); i += 4) {
      const int button = seen[i] == 1 ? 3 : seen[i] == 2 ? 2 : 1;
      presses.push_back({button, seen[i + 1] == 1, toFrame(seen[i + 2], seen[i + 3])});
    }
    return presses;
  }
  // From the middle of the box, where clear() put its view.
  Steps scrolled() {
    const auto seen = numbers(evaluate(mainTab(), "[box.scrollTop - 1000, box.scrollLeft - 1000]"));
    return {static_cast<int>(seen.at(0)), static_cast<int>(seen.at(1))};
  }
  std::string text() {
    const std::string base64 =
        evaluate(mainTab(), "btoa(unescape(encodeURIComponent(notes.value)))");
    if (base64.size() < 2) return "<no answer>";
    gsize length = 0;
    guchar* bytes = g_base64_decode(base64.substr(1, base64.size() - 2).c_str(), &length);
    std::string decoded(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return decoded;
  }
  void clear() {
    ASSERT_EQ(evaluate(mainTab(),
                       "(seen.buttons = [], seen.pointer = null, notes.value = '', notes.focus(), "
                       "box.scrollTop = box.scrollLeft = 1000, 1)"),
              "1");
  }

  double framePerPixel = 1;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Mutter, InputContract, MutterInput);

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
  const OtherWindow other;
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

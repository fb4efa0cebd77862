#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <sstream>

#include "capture_support.h"
#include "desktop_support.h"
#include "host_page.h"
#include "platform/defaults.h"
#include "platform/linux/web_view.h"
#include "screen/screen.h"

// The real host as a client of a real compositor (headless mutter with GNOME's portals),
// which the harness granted the capture of its one monitor beforehand.
namespace velto::testing {
namespace {

constexpr std::uint32_t pageColour = 0xff2080;

struct Extent {
  int width = 0;
  int height = 0;
};

Extent monitor() {
  Extent size{1920, 1080};
  if (const char* geometry = std::getenv("VELTO_TEST_SCREEN")) {
    char x = 0;
    std::istringstream(geometry) >> size.width >> x >> size.height;
  }
  return size;
}

// The bounding box of the pixels near `rgb`.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

Box boxOf(const Picture& picture, std::uint32_t rgb) {
  Box box{picture.width, picture.height, -1, -1};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (near(picture.rgb(x, y), rgb, 24)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// Another Wayland client that puts `text` on the clipboard, for as long as it lives.
class ClipboardOwner {
 public:
  explicit ClipboardOwner(const std::string& text) {
    gchar* argv[] = {const_cast<gchar*>(VELTO_CLIPBOARD_OWNER), const_cast<gchar*>(text.c_str()),
                     nullptr};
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

// The page shares the monitor it is shown on, through the grant made beforehand: no dialog,
// and a frame shows the page's own view, unscaled at this monitor size.
TEST_F(WaylandHostTest, SharedFrameShowsThePage) {
  ASSERT_EQ(evaluate(mainTab(), "(document.body.style.background = '#ff2080', 1)"), "1");
  ASSERT_EQ(evaluate(mainTab(), "(window.ackFrames = true, AndroidApp.startShare(), 1)"), "1");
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

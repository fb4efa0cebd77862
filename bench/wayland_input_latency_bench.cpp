// Prints how long remote input takes on Wayland from the post to the event in a client's
// window: pointer moves and key presses, through a wlroots compositor's virtual pointer and
// keyboard where it has them (run under tests/harness/with-sway), else through the
// RemoteDesktop portal in the session of a share (run under tests/harness/with-wayland).
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "mutter_desk.h"
#include "platform/linux/glib/glib_main_queue.h"
#include "platform/linux/glib/keyfile_defaults.h"
#include "platform/linux/wayland/portal/portal_input_events.h"
#include "platform/linux/wayland/portal/portal_screen_capture.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"
#include "platform/linux/wayland/wlr/wlroots_input_events.h"
#include "screen/screen.h"
#include "screen/serial_queue.h"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

// Applies to each kind of input. With measure's two-second limit, a kind whose events never arrive
// takes 1000 times 2 s, over half an hour.
constexpr int samples = 1000;

struct TargetWindow {
  GtkWidget* widget = nullptr;
  int motions = 0;
  int keys = 0;
};

gboolean onMotion(GtkWidget*, GdkEvent*, TargetWindow* window) {
  ++window->motions;
  return FALSE;
}

// TRUE ends GTK's handling of the key here. Only presses are connected to this handler, so
// releases leave the count alone.
gboolean onKey(GtkWidget*, GdkEvent*, TargetWindow* window) {
  ++window->keys;
  return TRUE;
}

// Polls the main loop without blocking, so that an arrival is seen at once.
bool pollUntil(const std::function<bool()>& done, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

void report(const char* what, std::vector<double> micros) {
  if (micros.empty()) {
    std::printf("%-12s no event arrived\n", what);
    return;
  }
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double share) {
    // The index is cut to a whole number: with 1000 samples, 0.5 gives 499 and 0.95 gives 949. The
    // early return above keeps size() - 1 from wrapping on an empty vector.
    return micros[static_cast<std::size_t>(share * (micros.size() - 1))];
  };
  std::printf("%-12s %5zu events  median %7.0f us  p95 %7.0f us  max %7.0f us\n", what,
              micros.size(), at(0.5), at(0.95), micros.back());
}

// The counter must be the field that the window's handler bumps, taken by reference because it
// changes while pollUntil runs the main loop. The next post waits until the last has arrived or
// timed out.
template <typename Post>
std::vector<double> measure(int& counter, Post post) {
  std::vector<double> micros;
  for (int i = 0; i < samples; ++i) {
    const int before = counter;
    const auto start = Clock::now();
    post(i);
    // A post that times out adds no sample, so the count that report prints can be below 1000.
    if (!pollUntil([&] { return counter > before; }, 2)) continue;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return micros;
}

// A share of the monitor whose portal session carries remote input, as the host's would:
// the user allows remote interaction in the portal's dialog.
class PortalShare {
 public:
  bool start() {
    std::optional<ShareableContent> content;
    bool answered = false;
    capture.getShareableContent([&](std::optional<ShareableContent> c) {
      content = std::move(c);
      answered = true;
    });
    {
      velto::testing::Desk desk;
      if (!velto::testing::approveDialog(desk, true)) return false;
    }
    if (!velto::testing::spinUntil([&] { return answered; }, 20) || !content ||
        content->displays.empty())
      return false;
    const ScreenDisplay display = content->displays.front();
    const Size size = Screen::frameSize(display);
    stream = capture.makeStream(display,
                                {static_cast<int>(size.width), static_cast<int>(size.height),
                                 Screen::frameInterval, Screen::queueDepth, true},
                                [] {});
    // The frames are thrown away: the benchmark needs the share's session, not its pictures.
    stream->addOutput([](const Sample&) {}, frames);
    bool started = false;
    stream->startCapture([&](bool ok) { started = ok; });
    // Input is posted through the slot, so a started capture is not enough: the slot must hold a
    // session too.
    return velto::testing::spinUntil([&] { return started && sessions.current(); }, 20);
  }
  ~PortalShare() {
    if (stream) stream->stopCapture();
  }
  // Declared ahead of capture, whose initializer takes it along with defaults and mainQueue.
  // Members are destroyed in reverse order, so stream goes first and these three outlast capture.
  native::PortalSessionSlot sessions;
  native::CaptureBackend& screen() { return capture; }

 private:
  native::KeyFileDefaults defaults;
  native::GLibMainQueue mainQueue;
  native::PortalScreenCapture capture{defaults, mainQueue, sessions};
  SerialQueue frames{"bench.frames"};
  std::unique_ptr<CaptureStream> stream;
};

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // Declared before input so that it is destroyed after it: the portal input is built on this
  // share's sessions and screen.
  PortalShare share;
  std::unique_ptr<InputEvents> input = native::makeWlrootsInput(gdk_display_get_default());
  const char* path = "wlroots virtual pointer and keyboard";
  if (!input) {
    if (!share.start()) {
      std::fprintf(stderr, "no wlroots virtual devices, and no portal share with remote input\n");
      return 1;
    }
    input = std::make_unique<native::PortalInputEvents>(share.sessions, share.screen());
    path = "RemoteDesktop portal";
  }
  std::printf("remote input through the %s, post to event in a window:\n", path);
  TargetWindow window;
  window.widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_fullscreen(GTK_WINDOW(window.widget));
  gtk_widget_add_events(window.widget, GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(window.widget, "motion-notify-event", G_CALLBACK(onMotion), &window);
  g_signal_connect(window.widget, "key-press-event", G_CALLBACK(onKey), &window);
  gtk_widget_show_all(window.widget);
  const Rect bounds = input->mainDisplayBounds();
  // Keeps a margin of 100 at the edges while consecutive posts land on different points. At a
  // width of 1920, i = 50 gives 1850 % 1720 = 130, so x is 230. Width and height must both be
  // above 200 for the remainders to work.
  const auto move = [&](int i) {
    input->postMouse({MouseEventType::mouseMoved,
                      {100.0 + (i * 37) % static_cast<int>(bounds.width - 200),
                       100.0 + (i * 53) % static_cast<int>(bounds.height - 200)}});
  };
  // Until the window is on the output and has the pointer, moves reach nobody.
  pollUntil(
      [&] {
        move(window.motions);
        g_usleep(20000);
        // The key presses need the window active, not just under the pointer. The result of the
        // wait is ignored: after ten seconds the measurements run regardless.
        return window.motions > 5 && gtk_window_is_active(GTK_WINDOW(window.widget));
      },
      10);
  report("move", measure(window.motions, move));
  report("key press", measure(window.keys, [&](int) {
           // The release readies the key for the next round's press; the timing ends at the press,
           // the only key event counted.
           input->postKey({0, true, 0, std::nullopt});
           input->postKey({0, false, 0, std::nullopt});
         }));
  gtk_widget_destroy(window.widget);
  return 0;
}

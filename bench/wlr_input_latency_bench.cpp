// Prints how long remote input takes on a wlroots compositor from the post to the event in a
// Wayland client's window: pointer moves and key presses through the virtual pointer and
// keyboard. Run under tests/harness/with-sway.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/wlr_input.h"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr int samples = 1000;

struct Window {
  GtkWidget* widget = nullptr;
  int motions = 0;
  int keys = 0;
  bool onOutput = false;
};

gboolean onMotion(GtkWidget*, GdkEvent*, Window* window) {
  ++window->motions;
  return FALSE;
}

gboolean onKey(GtkWidget*, GdkEvent*, Window* window) {
  ++window->keys;
  return TRUE;
}

// Polls the main loop without blocking, so that an arrival is seen at once.
bool spinUntil(const std::function<bool()>& done, double seconds) {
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
    return micros[static_cast<std::size_t>(share * (micros.size() - 1))];
  };
  std::printf("%-12s %5zu events  median %7.0f us  p95 %7.0f us  max %7.0f us\n", what,
              micros.size(), at(0.5), at(0.95), micros.back());
}

template <typename Post>
std::vector<double> measure(int& counter, Post post) {
  std::vector<double> micros;
  for (int i = 0; i < samples; ++i) {
    const int before = counter;
    const auto start = Clock::now();
    post(i);
    if (!spinUntil([&] { return counter > before; }, 2)) continue;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return micros;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  auto input = native::makeWlrootsInput(gdk_display_get_default());
  if (!input) {
    std::fprintf(stderr, "no wlroots virtual pointer or keyboard on this display\n");
    return 1;
  }
  Window window;
  window.widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_add_events(window.widget, GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(window.widget, "motion-notify-event", G_CALLBACK(onMotion), &window);
  g_signal_connect(window.widget, "key-press-event", G_CALLBACK(onKey), &window);
  gtk_widget_show_all(window.widget);
  const Rect bounds = input->mainDisplayBounds();
  const auto move = [&](int i) {
    input->postMouse({MouseEventType::mouseMoved,
                      {100.0 + (i * 37) % static_cast<int>(bounds.width - 200),
                       100.0 + (i * 53) % static_cast<int>(bounds.height - 200)}});
  };
  // Until the window is on the output and has the pointer, moves reach nobody.
  spinUntil(
      [&] {
        move(window.motions);
        g_usleep(20000);
        return window.motions > 5 && gtk_window_is_active(GTK_WINDOW(window.widget));
      },
      10);
  report("move", measure(window.motions, move));
  report("key press", measure(window.keys, [&](int) {
           input->postKey({0, true, 0, std::nullopt});
           input->postKey({0, false, 0, std::nullopt});
         }));
  gtk_widget_destroy(window.widget);
  return 0;
}

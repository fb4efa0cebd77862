// The capture contract on mutter, through GNOME's ScreenCast portal, whose dialog the test
// answers as a user would: a full-screen window of the test program is what the monitor shows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>

#include "capture_contract.h"
#include "host.h"
#include "mutter_desk.h"
#include "mutter_display.h"

namespace velto::testing {
namespace {

// A window of one colour over the whole first monitor.
class ColourWindow {
 public:
  ColourWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(&ColourWindow::draw), this);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_window_fullscreen(GTK_WINDOW(window));
    gtk_widget_show_all(window);
  }
  ~ColourWindow() {
    if (flicker) g_source_remove(flicker);
    gtk_widget_destroy(window);
  }
  ColourWindow(const ColourWindow&) = delete;
  ColourWindow& operator=(const ColourWindow&) = delete;

  // Paints `rgb`; whether it was drawn.
  bool paint(std::uint32_t rgb) {
    colour = rgb;
    const int before = draws;
    gtk_widget_queue_draw(window);
    return spinUntil([&] { return draws > before; }, 5);
  }
  void keepChanging() {
    flicker = g_timeout_add(
        40,
        +[](void* data) -> gboolean {
          auto* self = static_cast<ColourWindow*>(data);
          self->colour ^= 0x000040;
          gtk_widget_queue_draw(self->window);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  std::uint32_t colour = 0x2080ff;

 private:
  static gboolean draw(GtkWidget*, cairo_t* cairo, ColourWindow* self) {
    cairo_set_source_rgb(cairo, (self->colour >> 16) / 255.0, ((self->colour >> 8) & 0xff) / 255.0,
                         (self->colour & 0xff) / 255.0);
    cairo_paint(cairo);
    ++self->draws;
    return TRUE;
  }

  GtkWidget* window;
  guint flicker = 0;
  int draws = 0;
};

class MutterCapture : public ::testing::Test {
 protected:
  static const char* gap(CaptureCase which) {
    if (which == CaptureCase::sourceGone && !std::getenv("VELTO_TEST_SECOND_SCREEN"))
      return "needs a second monitor to switch the first off: "
             "integration.wayland_capture_contract_monitor_gone runs it";
    return nullptr;
  }

  void SetUp() override {
    linuxPlatform();
    shown.emplace();
    ASSERT_TRUE(shown->paint(shown->colour));
  }
  void TearDown() override { shown.reset(); }
  ScreenCapture& capture() { return linuxPlatform().platform().capture; }
  // Away from the corner where the desk's pointer wiggles.
  Painted painted() { return {0.4, 0.6, shown->colour}; }
  void repaint() { ASSERT_TRUE(shown->paint(shown->colour == 0x2080ff ? 0xff8020 : 0x2080ff)); }
  void keepChanging() { shown->keepChanging(); }
  void endSource() { ASSERT_EQ(switchToOnlyMeta1(), 0); }
  void freshSource() {}
  // The portal asks unless it restores an earlier grant.
  bool granted(const std::function<bool()>& answered) {
    if (spinUntil(answered, 3)) return true;
    Desk desk;
    return approveDialog(desk, false) && spinUntil(answered, 15);
  }
  bool wait(const std::function<bool()>& done, double seconds) { return spinUntil(done, seconds); }

  std::optional<ColourWindow> shown;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Mutter, CaptureContract, MutterCapture);

}  // namespace
}  // namespace velto::testing

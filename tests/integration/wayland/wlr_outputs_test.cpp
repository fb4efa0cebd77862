// Remote input onto the shared one of two outputs of a wlroots compositor (run under
// tests/harness/with-sway): a full-screen GTK window on each output says where presses land.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "fake_platform.h"
#include "input/remote_input.h"
#include "main_loop.h"
#include "platform/linux/wayland/wlr/wlroots_input_events.h"

namespace velto::testing {
namespace {

GdkMonitor* monitorAt(int index) {
  return gdk_display_get_monitor(gdk_display_get_default(), index);
}

GdkRectangle geometryOf(int index) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitorAt(index), &area);
  return area;
}

// A full-screen window on one output, keeping the last press it got, in its own pixels.
class OutputWindow {
 public:
  explicit OutputWindow(int output) : output(output) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "button-press-event", G_CALLBACK(&OutputWindow::pressed), this);
    gtk_widget_show_all(window);
    gtk_window_fullscreen_on_monitor(
        GTK_WINDOW(window), gdk_display_get_default_screen(gdk_display_get_default()), output);
  }
  ~OutputWindow() { gtk_widget_destroy(window); }
  OutputWindow(const OutputWindow&) = delete;
  OutputWindow& operator=(const OutputWindow&) = delete;

  bool covers() {
    return spinUntil([&] {
      return gtk_widget_get_allocated_width(window) == geometryOf(output).width &&
             gtk_widget_get_allocated_height(window) == geometryOf(output).height;
    });
  }
  std::optional<std::pair<double, double>> press;

 private:
  static gboolean pressed(GtkWidget*, GdkEventButton* event, OutputWindow* self) {
    self->press = std::pair{event->x, event->y};
    return TRUE;
  }
  int output;
  GtkWidget* window;
};

// HEADLESS-1 at 1920x1080, scale 1; HEADLESS-2 beside it with 2560x1440 pixels at scale 2.
class WlrootsOutputsTest : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(std::system("swaymsg -q create_output && swaymsg -q output HEADLESS-2 mode "
                          "2560x1440 scale 2 position 1920 0"),
              0);
    ASSERT_TRUE(
        spinUntil([] { return gdk_display_get_n_monitors(gdk_display_get_default()) == 2; }));
    ASSERT_TRUE(spinUntil([] {
      return gdk_monitor_get_scale_factor(monitorAt(0)) *
                 gdk_monitor_get_scale_factor(monitorAt(1)) ==
             2;
    }));
  }
  // The output's pixel size, as the portal tells a share of it.
  static std::pair<int, int> pixelsOf(int output) {
    const GdkRectangle area = geometryOf(output);
    const int scale = gdk_monitor_get_scale_factor(monitorAt(output));
    return {area.width * scale, area.height * scale};
  }
};

TEST_P(WlrootsOutputsTest, PressLandsOnTheSharedOutputWhereMeant) {
  const int sharedOutput = GetParam();
  OutputWindow first(0), second(1);
  ASSERT_TRUE(first.covers());
  ASSERT_TRUE(second.covers());
  OutputWindow& shared = sharedOutput == 0 ? first : second;
  OutputWindow& other = sharedOutput == 0 ? second : first;
  const auto pixels = pixelsOf(sharedOutput);
  auto events = native::makeWlrootsInput(gdk_display_get_default(),
                                         [pixels] { return std::optional(pixels); });
  ASSERT_NE(events, nullptr);
  fakes::FakePlatform fake;
  fake.device.trusted = true;
  Platform platform{fake.mainQueue, fake.application, fake.windowing, fake.clipboard,
                    fake.bundle,    fake.defaults,    fake.device,    fake.workspace,
                    fake.files,     fake.secrets,     fake.http,      fake.capture,
                    fake.jpeg,      fake.clock,       *events,        fake.power};
  RemoteInput input{platform};
  // Frames of the output's pixels, as the share shows them.
  const Size frame{static_cast<double>(pixels.first), static_cast<double>(pixels.second)};
  const int x = pixels.first * 3 / 10, y = pixels.second * 6 / 10;
  const std::string at = "\"px\":" + std::to_string(x) + ",\"py\":" + std::to_string(y);
  // A new virtual pointer takes a moment to count on the seat.
  ASSERT_TRUE(spinUntil(
      [&] {
        input.apply("{\"t\":\"click\",\"btn\":1," + at + "}", frame);
        return spinUntil([&] { return shared.press.has_value() || other.press.has_value(); }, 0.5);
      },
      10));
  ASSERT_TRUE(shared.press) << "the press landed on the other output";
  const GdkRectangle area = geometryOf(sharedOutput);
  EXPECT_NEAR(shared.press->first, x * area.width / frame.width, 1.0);
  EXPECT_NEAR(shared.press->second, y * area.height / frame.height, 1.0);
  input.release();
}

INSTANTIATE_TEST_SUITE_P(EitherOutput, WlrootsOutputsTest, ::testing::Values(0, 1),
                         [](const auto& info) {
                           return "HEADLESS_" + std::to_string(info.param + 1);
                         });

}  // namespace
}  // namespace velto::testing

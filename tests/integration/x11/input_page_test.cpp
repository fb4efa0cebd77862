#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "desktop_support.h"
#include "host_page.h"
#include "platform/linux/desktop/webkit_view.h"

namespace velto::testing {
namespace {

// How the viewer's commands reach the host: through the page while it shares the screen, or
// straight into the tab's remote input with the frame size a share of the main display has.
enum class Route { share, direct };

// The page drives its own computer: it clicks, types into and scrolls its own elements.
class InputPageTest : public HostPageTest, public ::testing::WithParamInterface<Route> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostPageTest::SetUp());
    ASSERT_TRUE(showPage("input.html", "window.inputPage === true"));
    ASSERT_TRUE(spinUntil([&] { return mainTab().window->isKeyWindow(); }, 5));
    bounds = linuxPlatform().platform().input.mainDisplayBounds();
    if (GetParam() == Route::direct) {
      frame = Screen::frameSize(
          {0, 0, 0, static_cast<int>(bounds.width), static_cast<int>(bounds.height)});
      return;
    }
    evaluate(mainTab(), "AndroidApp.startShare()");
    spinUntil([&] { return evaluate(mainTab(), "seen.share") != "null"; }, 10);
    if (evaluate(mainTab(), "seen.share") != "true")
      GTEST_SKIP() << "the screen share does not start here";
    ASSERT_EQ(std::sscanf(evaluate(mainTab(), "AndroidApp.shareSize()").c_str(), "\"%lf,%lf\"",
                          &frame.width, &frame.height),
              2);
  }
  void TearDown() override {
    if (delegate && !delegate->tabs.empty()) {
      mainTab().bridge().input.release();
      evaluate(mainTab(), "AndroidApp.stopShare()");
    }
    HostPageTest::TearDown();
  }

  void send(const std::string& command) {
    if (GetParam() == Route::direct) {
      mainTab().bridge().input.apply(command, frame);
    } else {
      evaluate(mainTab(), "AndroidApp.remoteInput(" + jsString(command) + ")");
    }
  }
  // The root window point at the centre of element `id`.
  Point centre(const std::string& id) {
    double x = 0, y = 0;
    EXPECT_EQ(
        std::sscanf(evaluate(mainTab(), "centreOf('" + id + "')").c_str(), "[%lf,%lf]", &x, &y), 2);
    GtkWidget* view = GTK_WIDGET(static_cast<native::WebKitView&>(*mainTab().web).view());
    GtkWidget* top = gtk_widget_get_toplevel(view);
    int viewX = 0, viewY = 0, topX = 0, topY = 0;
    gtk_widget_translate_coordinates(view, top, 0, 0, &viewX, &viewY);
    gdk_window_get_origin(gtk_widget_get_window(top), &topX, &topY);
    return {topX + viewX + x, topY + viewY + y};
  }
  // The "px" and "py" members that point at element `id` in the viewer's frame.
  std::string at(const std::string& id) {
    const Point point = centre(id);
    const long x = std::lround((point.x - bounds.x) * frame.width / bounds.width);
    const long y = std::lround((point.y - bounds.y) * frame.height / bounds.height);
    return "\"px\":" + std::to_string(x) + ",\"py\":" + std::to_string(y);
  }
  void click(const std::string& id) { send("{\"t\":\"click\",\"btn\":1," + at(id) + "}"); }
  void type(const std::string& text) { send("{\"t\":\"text\",\"s\":" + jsString(text) + "}"); }
  void key(int code, bool down) {
    send(std::string("{\"t\":\"") + (down ? "keydown" : "keyup") +
         "\",\"code\":" + std::to_string(code) + "}");
  }
  bool fieldHolds(const std::string& text) {
    return spinUntil(
        [&] {
          return evaluate(mainTab(), "document.getElementById('field').value") == jsString(text);
        },
        10);
  }

  Rect bounds;
  Size frame;
};

// X clients count clicks themselves: two quick ones make a double click.
TEST_P(InputPageTest, ClicksPressTheButton) {
  click("press");
  click("press");
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "seen.clicks.length") == "2"; }, 10));
  EXPECT_EQ(evaluate(mainTab(), "seen.clicks"), "[1,2]");
}

TEST_P(InputPageTest, TypedTextFillsTheFieldAndControlASelectsItForReplacement) {
  click("field");
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(mainTab(), "document.activeElement.id") == "\"field\""; }, 10));
  type("héllo 👋");
  EXPECT_TRUE(fieldHolds("héllo 👋"))
      << evaluate(mainTab(), "document.getElementById('field').value");
  // The viewer's Control (17) is this desktop's Control.
  key(17, true);
  key(65, true);
  key(65, false);
  key(17, false);
  type("bye");
  EXPECT_TRUE(fieldHolds("bye")) << evaluate(mainTab(), "document.getElementById('field').value");
}

TEST_P(InputPageTest, WheelStepsScrollTheBoxTheViewersWay) {
  const auto scrollTop = [&] {
    return std::stod(evaluate(mainTab(), "document.getElementById('box').scrollTop"));
  };
  // WebKit drops wheel events that come before the page's first frames are drawn.
  ASSERT_TRUE(spinUntil([&] { return evaluate(mainTab(), "window.painted === true") == "true"; }));
  send("{\"t\":\"wheel\",\"dy\":2," + at("box") + "}");
  ASSERT_TRUE(spinUntil([&] { return scrollTop() > 0; }, 10));
  spinFor(0.5);
  const double down = scrollTop();
  send("{\"t\":\"wheel\",\"dy\":-1," + at("box") + "}");
  EXPECT_TRUE(spinUntil([&] { return scrollTop() < down; }, 10));
}

INSTANTIATE_TEST_SUITE_P(Routes, InputPageTest, ::testing::Values(Route::share, Route::direct),
                         [](const auto& info) {
                           return info.param == Route::share ? "Share" : "Direct";
                         });

}  // namespace
}  // namespace velto::testing

// Remote input through KDE's RemoteDesktop portal on a real KWin (run under
// tests/harness/with-kwin): a full-screen GTK window says where presses land. The portal tells
// the stream's size in the output's pixels while KWin reads positions in its logical pixels.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "fake_platform.h"
#include "host.h"
#include "input/remote_input.h"
#include "platform/linux/wayland/portal/portal_input_events.h"
#include "platform/linux/wayland/portal/portal_session.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"

namespace velto::testing {
namespace {

// A full-screen window, keeping the presses it got, in its own (logical) pixels.
class FullScreenWindow {
 public:
  FullScreenWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "button-press-event", G_CALLBACK(&FullScreenWindow::pressed), this);
    gtk_window_fullscreen(GTK_WINDOW(window));
    gtk_widget_show_all(window);
  }
  ~FullScreenWindow() { gtk_widget_destroy(window); }
  FullScreenWindow(const FullScreenWindow&) = delete;
  FullScreenWindow& operator=(const FullScreenWindow&) = delete;

  static GdkRectangle output() {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    return area;
  }
  bool covers() {
    return spinUntil([&] {
      return gtk_widget_get_allocated_width(window) == output().width &&
             gtk_widget_get_allocated_height(window) == output().height;
    });
  }
  std::vector<std::pair<double, double>> presses;

 private:
  static gboolean pressed(GtkWidget*, GdkEventButton* event, FullScreenWindow* self) {
    self->presses.emplace_back(event->x, event->y);
    return TRUE;
  }
  GtkWidget* window;
};

// A remote desktop session of KDE's portal, which starts without a dialog for one monitor,
// and the host's input path through it.
class KWinPortalInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = native::PortalSession::open({}, nullptr);
    ASSERT_NE(session, nullptr) << "the portal gave no session";
    ASSERT_EQ(session->kind(), native::PortalSession::Kind::remoteDesktop);
    slot.hold(session);
    fake.device.trusted = true;
  }
  void TearDown() override {
    input.release();
    spinUntil([&] { return events.idle(); });
    slot.letGo(session.get());
  }
  void send(const std::string& command) { input.apply(command, frame()); }
  Size frame() const {
    return {static_cast<double>(session->stream().width),
            static_cast<double>(session->stream().height)};
  }

  std::shared_ptr<native::PortalSession> session;
  native::PortalSessionSlot slot;
  native::PortalInputEvents events{slot};
  fakes::FakePlatform fake;
  Platform platform{fake.mainQueue, fake.application, fake.windowing, fake.clipboard,
                    fake.bundle,    fake.defaults,    fake.device,    fake.workspace,
                    fake.files,     fake.secrets,     fake.http,      fake.capture,
                    fake.jpeg,      fake.clock,       events,         fake.power};
  RemoteInput input{platform};
};

// At every scale a press at a point of the frame (the stream's pixels) lands within a pixel of
// that point of the output. With several outputs KDE shares them all as one stream (whose size
// it tells in logical pixels then); the points lie on the first, which the window covers.
TEST_F(KWinPortalInputTest, PressLandsOnTheFramePointMeant) {
  FullScreenWindow target;
  ASSERT_TRUE(target.covers());
  const int outputs = gdk_display_get_n_monitors(gdk_display_get_default());
  const GdkRectangle output = FullScreenWindow::output();
  const double shownWidth = output.width * outputs;
  const std::pair<double, double> fractions[] = {{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.8}};
  for (const auto& [fx, fy] : fractions) {
    const int x = static_cast<int>(frame().width * fx / outputs);
    const int y = static_cast<int>(frame().height * fy);
    SCOPED_TRACE("frame point " + std::to_string(x) + "," + std::to_string(y));
    const std::size_t before = target.presses.size();
    send("{\"t\":\"click\",\"btn\":1,\"px\":" + std::to_string(x) + ",\"py\":" + std::to_string(y) +
         "}");
    ASSERT_TRUE(spinUntil([&] { return target.presses.size() > before && events.idle(); }));
    EXPECT_NEAR(target.presses.back().first, x * shownWidth / frame().width, 1.0);
    EXPECT_NEAR(target.presses.back().second, y * output.height / frame().height, 1.0);
  }
}

// KWin, like mutter, types only the characters of the desktop's layout (US here): the others
// are left out, the rest of the text arrives.
TEST_F(KWinPortalInputTest, CharactersOffTheLayoutAreLeftOut) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), entry);
  gtk_widget_show_all(window);
  ASSERT_TRUE(spinUntil(
      [&] { return gtk_window_is_active(GTK_WINDOW(window)) && gtk_widget_has_focus(entry); }));
  const auto typed = [&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))); };
  // A fresh seat may lose the first key of a new device.
  ASSERT_TRUE(spinUntil(
      [&] {
        send(R"({"t":"text","s":"x"})");
        return spinUntil([&] { return !typed().empty(); }, 0.5);
      },
      10));
  gtk_entry_set_text(GTK_ENTRY(entry), "");
  send(R"({"t":"text","s":"Hi, aü€世👋b!"})");
  EXPECT_TRUE(spinUntil([&] { return typed() == "Hi, ab!"; }, 10)) << typed();
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace velto::testing

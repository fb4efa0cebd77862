// Remote input through KDE's RemoteDesktop portal on a real KWin (run under
// tests/harness/with-kwin). The portal tells the stream's size in the output's pixels while
// KWin reads positions in its logical pixels.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "desktop_support.h"
#include "fake_platform.h"
#include "gtk_input_observer.h"
#include "host.h"
#include "input/remote_input.h"
#include "input_contract.h"
#include "input_target.h"
#include "platform/linux/wayland/portal/portal_input_events.h"
#include "platform/linux/wayland/portal/portal_screen_capture.h"
#include "platform/linux/wayland/portal/portal_session.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"

namespace velto::testing {
namespace {

// A call on the session bus; its reply, or null with the error told to the test.
GVariant* callOnSessionBus(const char* name, const char* path, const char* interface,
                           const char* method, GVariant* arguments) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(sessionBus(), name, path, interface, method, arguments, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (error) {
    ADD_FAILURE() << interface << "." << method << ": " << error->message;
    g_error_free(error);
  }
  return reply;
}

// Plasma's own pre-authorisation, as a user grants it with `flatpak permission-set
// kde-authorized remote-desktop "" yes`: KDE's portal (from Plasma 6.3 on) then starts a remote
// desktop session without its dialog. The test is neither sandboxed nor in an app's systemd
// unit, so the portal knows it by the empty app id. Plasma 5 reads no such table; its portal
// starts these sessions without a dialog.
bool preAuthoriseRemoteControl() {
  const gchar* const yes[] = {"yes", nullptr};
  GVariant* reply = callOnSessionBus(
      "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
      "org.freedesktop.impl.portal.PermissionStore", "SetPermission",
      g_variant_new("(sbss^as)", "kde-authorized", TRUE, "remote-desktop", "", yes));
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

// KWin 6 casts a screen only while it composites with OpenGL, which its headless backend does
// only on a render node: a GPU's, or the harness's software one (KWin 5 casts without).
bool kwinCompositesWithOpenGL() {
  GVariant* reply =
      callOnSessionBus("org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.kde.kwin.Compositing", "compositingType"));
  if (!reply) return false;
  GVariant* type = nullptr;
  g_variant_get(reply, "(v)", &type);
  const bool openGL = g_str_has_prefix(g_variant_get_string(type, nullptr), "gl");
  g_variant_unref(type);
  g_variant_unref(reply);
  return openGL;
}

// A remote desktop session of KDE's portal, pre-authorised, and the host's input path through
// it, received by a full-screen window of the test program. With several outputs KDE shares them
// all as one stream, whose size it tells in logical pixels; with one, in the output's pixels. The
// window covers the first output.
class KWinPortalInputTest : public ::testing::Test, public GtkInputObserver {
 protected:
  // KWin, like mutter, types only the characters of the desktop's layout (US here).
  static constexpr bool typesOffTheLayout = false;
  static constexpr double tolerance = 1;
  static const char* gap(InputCase which) {
    return which == InputCase::repeat
               ? "a fault left open: the client repeats a key the viewer holds, as the portal "
                 "gives no way to press a key that does not repeat"
               : nullptr;
  }

  KWinPortalInputTest() : GtkInputObserver(target) {}
  void SetUp() override {
    ASSERT_TRUE(preAuthoriseRemoteControl());
    session = native::PortalSession::open({}, nullptr);
    if (!session && !kwinCompositesWithOpenGL())
      GTEST_SKIP() << "KWin composites without OpenGL here (no render node): it casts no "
                      "screen, so no share starts to send input into";
    ASSERT_NE(session, nullptr) << "the portal gave no session";
    ASSERT_EQ(session->kind(), native::PortalSession::Kind::remoteDesktop);
    slot.hold(session);
    scaleBy(frame().height / firstMonitor().height);
    fake.device.trusted = true;
    ASSERT_TRUE(target.focused());
    ASSERT_TRUE(spinUntil([&] { return target.extents().width == firstMonitor().width; }));
    // A fresh seat may lose the first key of a new device.
    ASSERT_TRUE(spinUntil(
        [&] {
          send(R"({"t":"text","s":"x"})");
          return spinUntil([&] { return !target.text().empty(); }, 0.5);
        },
        10));
    // And the first moves of a new pointer, on a loaded machine: moves to two points in turn
    // until one is seen.
    int step = 0;
    ASSERT_TRUE(spinUntil(
        [&] {
          const Rect all = area();
          send(moveCommand({all.x + all.width / 3 + step++ % 2, all.y + all.height / 3}));
          return spinUntil([&] { return pointer().has_value(); }, 0.5);
        },
        10));
    clear();
  }
  void TearDown() override {
    if (!session) return;
    input.release();
    spinUntil([&] { return events.idle(); });
    slot.letGo(session.get());
  }
  void send(const std::string& command) { input.apply(command, frame()); }
  void release() { input.release(); }
  void revoke() { slot.letGo(session.get()); }
  Size frame() const {
    return {static_cast<double>(session->stream().width),
            static_cast<double>(session->stream().height)};
  }

  InputTarget target{{.fullScreen = true, .at = std::nullopt}};
  std::shared_ptr<native::PortalSession> session;
  native::PortalSessionSlot slot;
  fakes::FakePlatform fake;
  native::PortalScreenCapture screen{fake.defaults, fake.mainQueue, slot,
                                     native::PortalSession::Kind::remoteDesktop};
  native::PortalInputEvents events{slot, screen};
  Platform platform{fake.mainQueue, fake.application, fake.windowing, fake.clipboard,
                    fake.bundle,    fake.defaults,    fake.device,    fake.workspace,
                    fake.files,     fake.secrets,     fake.http,      fake.capture,
                    fake.jpeg,      fake.clock,       events,         fake.power};
  RemoteInput input{platform};
};

INSTANTIATE_TYPED_TEST_SUITE_P(KWin, InputContract, KWinPortalInputTest);

}  // namespace
}  // namespace velto::testing

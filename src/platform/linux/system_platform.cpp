#include "platform/linux/system_platform.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <algorithm>

#include "platform/linux/clipboard/null_clipboard.h"
#include "platform/linux/desktop/gtk_app_window.h"
#include "platform/linux/desktop/gtk_start.h"
#include "platform/linux/desktop/gtk_wayland_clipboard.h"
#include "platform/linux/desktop/webkit_view.h"
#include "platform/linux/input/null_input_events.h"
#include "platform/linux/wayland/portal/portal_clipboard.h"
#include "platform/linux/wayland/portal/portal_input_events.h"
#include "platform/linux/wayland/portal/portal_screen_capture.h"
#include "platform/linux/wayland/wlr/data_control_clipboard.h"
#include "platform/linux/wayland/wlr/wlroots_input_events.h"
#include "platform/linux/x11/x11_clipboard.h"
#include "platform/linux/x11/x11_screen_capture.h"
#include "platform/linux/x11/xtest_input_events.h"

namespace velto {

std::unique_ptr<SystemPlatform> makeSystemPlatform(int argc, char** argv) {
  // Debug lines go where the warnings go (stderr or the journal), not to stdout.
  g_log_writer_default_set_use_stderr(TRUE);
  // The usual soft limit of 1,024 descriptors is for programs that use select(); this one
  // does not, and pages' save streams alone may hold as many. Not beyond what children that
  // close every descriptor up to the limit can bear.
  constexpr rlim_t wantedDescriptors = 65536;
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < wantedDescriptors) {
    descriptors.rlim_cur = std::min(descriptors.rlim_max, wantedDescriptors);
    setrlimit(RLIMIT_NOFILE, &descriptors);
  }
  // Set only by a running instance that relaunches the application.
  const bool replace = g_getenv("VELTO_REPLACE_INSTANCE") != nullptr;
  g_unsetenv("VELTO_REPLACE_INSTANCE");
  return std::make_unique<native::LinuxPlatform>(
      native::LinuxPlatform::Options{.replace = replace, .commandLine = {argc, argv}});
}

namespace native {

namespace {

bool waylandDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display);
}

std::optional<std::uint32_t> portalRemoteDesktop(GApplication* instance, bool wayland) {
  GDBusConnection* bus = g_application_get_dbus_connection(instance);
  if (!wayland || !bus) return std::nullopt;
  return PortalSession::remoteDesktopVersion(bus);
}

// Data control where the compositor offers it, since GTK's clipboard on Wayland hears only of
// selections made while a window of this process has the focus; during a share the portal's
// clipboard where it gives one.
std::unique_ptr<Clipboard> makeClipboard(PortalSessionSlot& sessions) {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_WAYLAND_DISPLAY(display)) {
    std::unique_ptr<Clipboard> own = DataControlClipboard::open();
    if (!own) own = std::make_unique<GtkWaylandClipboard>(display);
    return std::make_unique<PortalClipboard>(sessions, std::move(own));
  }
  if (display && GDK_IS_X11_DISPLAY(display)) return std::make_unique<X11Clipboard>(display);
  return std::make_unique<NullClipboard>();
}

// On Wayland a share opens a RemoteDesktop session where the portal offers keyboard and pointer.
std::unique_ptr<CaptureBackend> makeCapture(bool wayland, bool remoteDesktop,
                                            KeyFileDefaults& defaults, MainQueue& mainQueue,
                                            PortalSessionSlot& sessions) {
  if (!wayland) return std::make_unique<X11ScreenCapture>();
  const auto shares =
      remoteDesktop ? PortalSession::Kind::remoteDesktop : PortalSession::Kind::screenCast;
  return std::make_unique<PortalScreenCapture>(defaults, mainQueue, sessions, shares);
}

// The input path on Wayland: the RemoteDesktop portal where it offers keyboard and pointer,
// else a wlroots compositor's virtual pointer and keyboard onto the shared output, else none.
std::unique_ptr<InputBackend> makeInput(bool wayland, bool remoteDesktop,
                                        PortalSessionSlot& sessions, CaptureBackend& capture) {
  if (!wayland) return std::make_unique<XTestInputEvents>();
  if (remoteDesktop) return std::make_unique<PortalInputEvents>(sessions, capture);
  const auto shared = [&sessions]() -> std::optional<std::pair<int, int>> {
    const auto session = sessions.current();
    if (!session) return std::nullopt;
    return std::pair{session->stream().width, session->stream().height};
  };
  if (auto wlroots = makeWlrootsInput(gdk_display_get_default(), shared)) return wlroots;
  return std::make_unique<NullInputEvents>();
}

}  // namespace

std::unique_ptr<Window> GtkWindowing::makeWindow(Size contentSize) {
  return std::make_unique<GtkAppWindow>(application, defaults, contentSize);
}

std::unique_ptr<WebView> GtkWindowing::makeWebView(const WebViewConfiguration& configuration) {
  return std::make_unique<WebKitView>(configuration);
}

LinuxPlatform::LinuxPlatform(Options options)
    : application(startGtk(), &g_object_unref),
      instance(registerInstance(VELTO_APP_ID, !options.nonUnique, options.replace),
               &g_object_unref),
      wayland(waylandDisplay()),
      remoteDesktop(portalRemoteDesktop(instance.get(), wayland)),
      app(instance.get(), application.get(), options.commandLine, [this] { defaults.flush(); }),
      windowing(application.get(), defaults),
      clipboard(makeClipboard(portalSessions)),
      capture(makeCapture(wayland, remoteDesktop.has_value(), defaults, mainQueue, portalSessions)),
      input(makeInput(wayland, remoteDesktop.has_value(), portalSessions, *capture)),
      device(*input, *capture),
      services{mainQueue, app,     windowing, *clipboard, bundle, defaults, device, workspace,
               files,     secrets, http,      *capture,   jpeg,   clock,    *input, power} {
  // The instance that replaced this one runs now: the user should see only one.
  g_signal_connect_swapped(instance.get(), "name-lost",
                           G_CALLBACK(+[](GtkApp* self) { self->terminate(); }), &app);
}

}  // namespace native
}  // namespace velto

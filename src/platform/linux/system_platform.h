#pragma once

#include <memory>

#include "platform/linux/dbus/keyring_secret_store.h"
#include "platform/linux/dbus/logind_power_actions.h"
#include "platform/linux/desktop/curl_http.h"
#include "platform/linux/desktop/desktop_device.h"
#include "platform/linux/desktop/desktop_files.h"
#include "platform/linux/desktop/gtk_app.h"
#include "platform/linux/desktop_workspace.h"
#include "platform/linux/frames/capture_backend.h"
#include "platform/linux/frames/steady_clock.h"
#include "platform/linux/frames/turbojpeg_encoder.h"
#include "platform/linux/glib/executable_bundle.h"
#include "platform/linux/glib/glib_main_queue.h"
#include "platform/linux/glib/keyfile_defaults.h"
#include "platform/linux/input/input_backend.h"
#include "platform/linux/wayland/portal/portal_session_slot.h"
#include "platform/platform.h"

typedef struct _GApplication GApplication;
typedef struct _GtkApplication GtkApplication;

namespace velto::native {

class GtkWindowing final : public Windowing {
 public:
  GtkWindowing(GtkApplication* application, KeyFileDefaults& defaults)
      : application(application), defaults(defaults) {}
  std::unique_ptr<Window> makeWindow(Size contentSize) override;
  std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) override;

 private:
  GtkApplication* application;
  KeyFileDefaults& defaults;
};

// Every Linux service, wired for one process. GTK is started and the instance registered on
// construction, so windows may be made before (or without) `run`.
class LinuxPlatform final : public SystemPlatform {
 public:
  struct Options {
    // A separate instance even while another one runs (tests).
    bool nonUnique = false;
    // Takes over from a running instance, which then ends (relaunch).
    bool replace = false;
    GtkApp::CommandLine commandLine = {};
  };
  explicit LinuxPlatform(Options options);
  ~LinuxPlatform() override = default;
  Platform& platform() override { return services; }
  GtkApplication* gtkApplication() const { return application.get(); }

 private:
  // First, so they are released last: every service below may still use them as it goes.
  // GTK starts before the instance reaches the bus.
  std::unique_ptr<GtkApplication, void (*)(void*)> application;
  std::unique_ptr<GApplication, void (*)(void*)> instance;
  // Whether GTK opened a Wayland display, and there the portal's RemoteDesktop version where
  // it offers keyboard and pointer.
  const bool wayland;
  const std::optional<std::uint32_t> remoteDesktop;
  KeyFileDefaults defaults;
  GLibMainQueue mainQueue;
  GtkApp app;
  GtkWindowing windowing;
  // X11's, data control's or GTK's on Wayland, by the display GTK opened; on Wayland the
  // portal's during a share where it gives one.
  std::unique_ptr<Clipboard> clipboard;
  ExecutableBundle bundle;
  DesktopWorkspace workspace;
  DesktopFiles files;
  KeyringSecretStore secrets;
  CurlHttp http;
  // The shared session through which the portal's input reaches the desktop.
  PortalSessionSlot portalSessions;
  // X11's or the portal's, by the display GTK opened.
  std::unique_ptr<CaptureBackend> capture;
  TurboJpegEncoder jpeg;
  SteadyClock clock;
  std::unique_ptr<InputBackend> input;
  // After the capture and the input, whose permissions it tells.
  DesktopDevice device;
  LogindPowerActions power;
  Platform services;
};

}  // namespace velto::native

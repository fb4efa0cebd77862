#include "platform/linux/system_platform.h"

#include <gtk/gtk.h>

#include "platform/linux/web_view.h"
#include "platform/linux/window.h"

namespace velto {

std::unique_ptr<SystemPlatform> makeSystemPlatform(int, char**) {
  return std::make_unique<native::LinuxPlatform>(native::LinuxPlatform::Options{});
}

namespace native {

namespace {

GtkApplication* makeApplication(bool nonUnique) {
  GtkApplication* application = gtk_application_new(
      VELTO_APP_ID, nonUnique ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
  // Registering now starts GTK, which the clipboard and windows need before the first
  // activation. Without a session bus this still succeeds as a lone instance.
  g_application_register(G_APPLICATION(application), nullptr, nullptr);
  return application;
}

}  // namespace

std::unique_ptr<Window> GtkWindowing::makeWindow(Size contentSize) {
  return std::make_unique<GtkAppWindow>(application, defaults, contentSize);
}

std::unique_ptr<WebView> GtkWindowing::makeWebView(const WebViewConfiguration& configuration) {
  return std::make_unique<WebKitView>(configuration);
}

LinuxPlatform::LinuxPlatform(Options options)
    : application(makeApplication(options.nonUnique)),
      app(application, [this] { defaults.flush(); }),
      windowing(application, defaults),
      clipboard(std::make_unique<GtkClipboardService>()),
      services{mainQueue, app, windowing, *clipboard, bundle} {}

LinuxPlatform::~LinuxPlatform() { g_object_unref(application); }

}  // namespace native
}  // namespace velto

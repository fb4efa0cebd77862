#include "platform/linux/desktop_workspace.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

namespace velto::native {

namespace {

constexpr int busTimeoutMs = 1000;
constexpr const char* applicationName = "Tumo Velto";
// The session manager's inhibitor flags for idleness (8) and suspend (4).
constexpr guint32 idleAndSuspend = 8 | 4;

constexpr CookieService screenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                    "org.freedesktop.ScreenSaver", "UnInhibit"};
constexpr CookieService sessionManager{"org.gnome.SessionManager", "/org/gnome/SessionManager",
                                       "org.gnome.SessionManager", "Uninhibit"};

// The bus the application registered on; it outlives every call, as the screen saver ties
// an inhibition to the connection that asked for it.
GDBusConnection* sessionBus() {
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// D-Bus strings must be UTF-8.
std::string validUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

// The new instance starts as if launched afresh: a session of its own, so it outlives this
// one's process group and terminal, and signals handled as by default.
void startAfresh(gpointer) {
  setsid();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace

void DesktopWorkspace::openURL(const std::string& url) {
  GdkDisplay* display = gdk_display_get_default();
  GdkAppLaunchContext* context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr);
  if (context) g_object_unref(context);
}

// X11 desktops have no privacy settings pages to open.
void DesktopWorkspace::openSettingsURL(const std::string&) {}

DesktopWorkspace::~DesktopWorkspace() {
  while (!activities.empty()) endActivity(activities.begin()->first);
}

// Both session services tie an inhibition to the connection that asked for it, so it also ends
// with the process.
std::uint64_t DesktopWorkspace::beginActivity(std::uint64_t, const std::string& reason) {
  const std::string why = validUtf8(reason);
  Activity activity;
  if (GDBusConnection* bus = sessionBus()) {
    activity.screenSaver = std::make_unique<SessionInhibition>(
        bus, screenSaver, g_variant_new("(ss)", applicationName, why.c_str()), busTimeoutMs);
    activity.sessionManager = std::make_unique<SessionInhibition>(
        bus, sessionManager, g_variant_new("(susu)", VELTO_APP_ID, 0u, why.c_str(), idleAndSuspend),
        busTimeoutMs);
    g_object_unref(bus);
  }
  activity.sleepLock = std::make_unique<SleepLock>(applicationName, why, busTimeoutMs);
  // Only without them: where the session services exist, the portal would pass the same
  // inhibition on to them a second time, and the compositor would keep a second one.
  const bool sessionServices = (activity.screenSaver && activity.screenSaver->held()) ||
                               (activity.sessionManager && activity.sessionManager->held());
  if (!sessionServices) {
    activity.portal = PortalInhibition::begin(why, busTimeoutMs);
    activity.surfaces = SurfaceIdleInhibitor::begin();
  }
  if (!sessionServices && !activity.portal && !activity.surfaces && !activity.sleepLock->held())
    return 0;
  activities.emplace(++lastToken, std::move(activity));
  return lastToken;
}

void DesktopWorkspace::endActivity(std::uint64_t token) {
  const auto found = activities.find(token);
  if (found == activities.end()) return;
  activities.erase(found);
}

// Linux desktops ask for no authorization before showing notifications.
void DesktopWorkspace::requestNotificationAuthorization(std::uint64_t) {}

// Sent without waiting for an answer: the server gives none that matters here.
void DesktopWorkspace::postNotification(const std::string&, const std::string& title,
                                        const std::string& body) {
  GDBusConnection* bus = sessionBus();
  if (!bus) return;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(VELTO_APP_ID));
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", applicationName, 0u, VELTO_APP_ID, validUtf8(title).c_str(),
                    validUtf8(body).c_str(), nullptr, &hints, -1),
      nullptr, G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

// The new instance takes the application's name on the bus over from this one (see
// makeSystemPlatform); it gets no standard input, but this one's output and error.
bool DesktopWorkspace::launchNewInstance() {
  std::error_code error;
  const auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return false;
  const std::string path = executable.string();
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  gchar** environment = g_environ_setenv(g_get_environ(), "VELTO_REPLACE_INSTANCE", "1", TRUE);
  const bool started = g_spawn_async(nullptr, argv, environment, G_SPAWN_STDIN_FROM_DEV_NULL,
                                     &startAfresh, nullptr, nullptr, nullptr);
  g_strfreev(environment);
  return started;
}

}  // namespace velto::native

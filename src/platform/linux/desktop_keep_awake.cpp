#include "platform/linux/desktop_keep_awake.h"

#include <gio/gio.h>

#include "platform/linux/glib/valid_utf8.h"

namespace velto::native {

namespace {

constexpr int busTimeoutMs = 1000;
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

}  // namespace

DesktopKeepAwake::~DesktopKeepAwake() {
  while (!activities.empty()) end(activities.begin()->first);
}

// Both session services tie an inhibition to the connection that asked for it, so it also ends
// with the process.
std::uint64_t DesktopKeepAwake::begin(const std::string& reason) {
  const std::string why = validUtf8(reason);
  Activity activity;
  if (GDBusConnection* bus = sessionBus()) {
    activity.screenSaver = std::make_unique<SessionInhibition>(
        bus, screenSaver, g_variant_new("(ss)", applicationName.c_str(), why.c_str()),
        busTimeoutMs);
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

void DesktopKeepAwake::end(std::uint64_t token) {
  const auto found = activities.find(token);
  if (found == activities.end()) return;
  activities.erase(found);
}

}  // namespace velto::native

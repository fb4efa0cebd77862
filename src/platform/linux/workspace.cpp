#include "platform/linux/workspace.h"

#include <gio/gio.h>

#include <filesystem>

namespace velto::native {

namespace {

constexpr int busTimeoutMs = 1000;
constexpr const char* applicationName = "Tumo Velto";

GDBusConnection* sessionBus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }

}  // namespace

void DesktopWorkspace::openURL(const std::string& url) {
  g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
}

// X11 desktops have no privacy settings pages to open.
void DesktopWorkspace::openSettingsURL(const std::string&) {}

std::uint64_t DesktopWorkspace::beginActivity(std::uint64_t, const std::string& reason) {
  GDBusConnection* bus = sessionBus();
  if (!bus) return 0;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
      "org.freedesktop.ScreenSaver", "Inhibit", g_variant_new("(ss)", applicationName, reason.c_str()),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return 0;
  guint32 cookie = 0;
  g_variant_get(reply, "(u)", &cookie);
  g_variant_unref(reply);
  // The token keeps 0 free for "no activity".
  return static_cast<std::uint64_t>(cookie) + 1;
}

void DesktopWorkspace::endActivity(std::uint64_t token) {
  if (token == 0) return;
  GDBusConnection* bus = sessionBus();
  if (!bus) return;
  g_dbus_connection_call(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "UnInhibit",
                         g_variant_new("(u)", static_cast<guint32>(token - 1)), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

// Linux desktops ask for no authorization before showing notifications.
void DesktopWorkspace::requestNotificationAuthorization(std::uint64_t) {}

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
      g_variant_new("(susssasa{sv}i)", applicationName, 0u, VELTO_APP_ID, title.c_str(), body.c_str(),
                    nullptr, &hints, -1),
      nullptr, G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

bool DesktopWorkspace::launchNewInstance() {
  std::error_code error;
  const auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return false;
  const std::string path = executable.string();
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  gchar** environment = g_environ_setenv(g_get_environ(), "VELTO_REPLACE_INSTANCE", "1", TRUE);
  const bool started = g_spawn_async(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr,
                                     nullptr, nullptr);
  g_strfreev(environment);
  return started;
}

}  // namespace velto::native

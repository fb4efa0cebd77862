#include "platform/linux/wayland/portal/portal_inhibitor.h"

#include <gio/gio.h>

namespace velto::native {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
// The portal's flags for suspend (4) and idleness (8).
constexpr guint32 suspendAndIdle = 4 | 8;

}  // namespace

// No window: the inhibition is the application's, not one window's. Not started on demand,
// like the session services, so a desktop without a portal costs no wait.
std::optional<std::string> inhibitThroughPortal(const std::string& why, int timeoutMs) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return std::nullopt;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(why.c_str()));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, portalService, portalPath, "org.freedesktop.portal.Inhibit", "Inhibit",
      g_variant_new("(sua{sv})", "", suspendAndIdle, &options), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return std::nullopt;
  const gchar* request = nullptr;
  g_variant_get(reply, "(&o)", &request);
  std::string path = request;
  g_variant_unref(reply);
  return path;
}

void closePortalRequest(const std::string& requestPath, int timeoutMs) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  g_dbus_connection_call(bus, portalService, requestPath.c_str(), "org.freedesktop.portal.Request",
                         "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs,
                         nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace velto::native

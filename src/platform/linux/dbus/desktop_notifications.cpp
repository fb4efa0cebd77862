/*
 * Sends a desktop notification over the session bus as a single asynchronous Notify call; with no
 * callback, a failed call goes unreported.
 */
#include "platform/linux/dbus/desktop_notifications.h"

#include <gio/gio.h>

#include "platform/linux/glib/valid_utf8.h"

namespace velto::native {

namespace {

constexpr int busTimeoutMs = 1000;

}  // namespace

// Sent without waiting for an answer: the server gives none that matters here.
void DesktopNotifications::post(const std::string& title, const std::string& body) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(VELTO_APP_ID));
  // D-Bus strings must be valid UTF-8, hence the conversion of both texts. The null stands for an
  // empty action list, g_variant_new consumes the hints builder, and -1 leaves the display time to
  // the server.
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", applicationName.c_str(), 0u, VELTO_APP_ID,
                    validUtf8(title).c_str(), validUtf8(body).c_str(), nullptr, &hints, -1),
      nullptr, G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace velto::native

#include "platform/linux/wayland/portal/permission_store.h"

#include <gio/gio.h>

namespace velto::native {

namespace {

// A local service that answers at once; the page waits for this answer.
constexpr int answerMs = 1000;

// Whether an application's entry in the store's answer says yes: the portal names the host by
// its application id where it can tell it, else by an empty one.
bool granted(GVariant* reply) {
  GVariant* apps = g_variant_get_child_value(reply, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, apps);
  const gchar* app = nullptr;
  const gchar** permissions = nullptr;
  bool yes = false;
  while (!yes && g_variant_iter_next(&iter, "{&s^a&s}", &app, &permissions)) {
    for (const gchar** p = permissions; *p && !yes; ++p) yes = g_str_equal(*p, "yes");
    g_free(permissions);
  }
  g_variant_unref(apps);
  return yes;
}

}  // namespace

std::optional<bool> PermissionStore::holds(const char* table, const std::string& token) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return std::nullopt;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.impl.portal.PermissionStore",
      "/org/freedesktop/impl/portal/PermissionStore", "org.freedesktop.impl.portal.PermissionStore",
      "Lookup", g_variant_new("(ss)", table, token.c_str()), G_VARIANT_TYPE("(a{sas}v)"),
      G_DBUS_CALL_FLAGS_NONE, answerMs, nullptr, &error);
  g_object_unref(bus);
  if (reply) {
    const bool yes = granted(reply);
    g_variant_unref(reply);
    return yes;
  }
  gchar* name = g_dbus_error_get_remote_error(error);
  const bool notFound = name && g_str_equal(name, "org.freedesktop.portal.Error.NotFound");
  g_free(name);
  g_error_free(error);
  if (notFound) return false;
  return std::nullopt;
}

}  // namespace velto::native

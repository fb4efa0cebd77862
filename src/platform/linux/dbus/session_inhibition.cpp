#include "platform/linux/dbus/session_inhibition.h"

#include <gio/gio.h>

namespace velto::native {

namespace {

std::string ownerOf(GDBusConnection* bus, const char* name, int timeoutMs) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
      nullptr);
  const gchar* owner = nullptr;
  if (reply) g_variant_get(reply, "(&s)", &owner);
  return owner ? owner : "";
}

}  // namespace

// The service is asked by its owner's unique name, so that the cookie is known to be that
// owner's; the watch then tells whether a later owner is another one.
SessionInhibition::SessionInhibition(GDBusConnection* bus, const CookieService& service,
                                     GVariant* parameters, int timeoutMs)
    : bus(G_DBUS_CONNECTION(g_object_ref(bus))),
      service(service),
      parameters(g_variant_ref_sink(parameters)),
      timeoutMs(timeoutMs) {
  const std::string current = ownerOf(bus, service.name, timeoutMs);
  if (!current.empty()) askOwner(current);
  watch = g_bus_watch_name_on_connection(bus, service.name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                         &SessionInhibition::appeared, &SessionInhibition::vanished,
                                         this, nullptr);
}

// Given back to the owner that gave the cookie, never to a later one, which knows nothing of it.
SessionInhibition::~SessionInhibition() {
  g_bus_unwatch_name(watch);
  if (cookie)
    g_dbus_connection_call(bus, owner.c_str(), service.path, service.interface, service.release,
                           g_variant_new("(u)", *cookie), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           timeoutMs, nullptr, nullptr, nullptr);
  g_variant_unref(parameters);
  g_object_unref(bus);
}

void SessionInhibition::askOwner(const std::string& name) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, name.c_str(), service.path, service.interface, "Inhibit", parameters,
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr);
  if (!reply) return;
  guint32 given = 0;
  g_variant_get(reply, "(u)", &given);
  owner = name;
  cookie = given;
}

void SessionInhibition::appeared(GDBusConnection*, const char*, const char* owner, void* self) {
  auto* inhibition = static_cast<SessionInhibition*>(self);
  if (inhibition->cookie && inhibition->owner == owner) return;
  inhibition->cookie.reset();
  inhibition->askOwner(owner);
}

// The service's inhibitions end with it.
void SessionInhibition::vanished(GDBusConnection*, const char*, void* self) {
  static_cast<SessionInhibition*>(self)->cookie.reset();
}

}  // namespace velto::native

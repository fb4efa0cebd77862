#include "platform/linux/dbus/keyring_session.h"

// The session path, needed to close the session, is in the part of libsecret it calls unstable.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

namespace velto::native {

namespace {

constexpr const char* serviceName = "org.freedesktop.secrets";

GDBusConnection* connectionOf(SecretService* keyring) {
  return g_dbus_proxy_get_connection(G_DBUS_PROXY(keyring));
}

bool connectionClosed(SecretService* keyring) {
  GDBusConnection* bus = connectionOf(keyring);
  return !bus || g_dbus_connection_is_closed(bus);
}

std::string ownerOnBus(GDBusConnection* bus, GCancellable* cancellable) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", serviceName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1,
      cancellable, nullptr);
  const gchar* owner = nullptr;
  if (reply) g_variant_get(reply, "(&s)", &owner);
  return owner ? owner : "";
}

}  // namespace

KeyringSession::~KeyringSession() {
  close();
}

bool KeyringSession::stillServed() const {
  return !ownerLeft && !connectionClosed(keyring);
}

SecretService* KeyringSession::service(GCancellable* cancellable) {
  if (keyring && !stillServed()) close();
  if (keyring) return keyring;
  // After the session bus went away its shared connection stays closed; libsecret would only
  // complain about it.
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
  if (!bus || g_dbus_connection_is_closed(bus)) {
    g_warning("keyring: no session bus");
    return nullptr;
  }
  // A proxy of its own rather than libsecret's shared one, whose session would outlive a
  // restarted daemon.
  g_autoptr(GError) error = nullptr;
  keyring = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                     cancellable, &error);
  if (!keyring) {
    g_warning("keyring: the Secret Service cannot be reached: %s", error->message);
    return nullptr;
  }
  g_debug("keyring: session opened");
  ++opened;
  watchOwner(connectionOf(keyring), cancellable);
  return keyring;
}

// Opening the session may have started the daemon, so its name is asked for only now; a
// daemon that changed in between makes the session's first call fail, which the store answers
// by opening another one.
void KeyringSession::watchOwner(GDBusConnection* bus, GCancellable* cancellable) {
  watch = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                             "NameOwnerChanged", "/org/freedesktop/DBus",
                                             serviceName, G_DBUS_SIGNAL_FLAGS_NONE,
                                             &KeyringSession::ownerChanged, this, nullptr);
  owner = ownerOnBus(bus, cancellable);
  ownerLeft = owner.empty();
}

void KeyringSession::ownerChanged(GDBusConnection*, const char*, const char*, const char*,
                                  const char*, GVariant* names, void* self) {
  auto* session = static_cast<KeyringSession*>(self);
  const gchar* previous = nullptr;
  g_variant_get_child(names, 1, "&s", &previous);
  if (previous && session->owner == previous) session->ownerLeft = true;
}

// The daemon would keep the session until this process leaves the bus. Sent to the daemon
// that holds it, never to one that took the name over or one the bus would start.
void KeyringSession::close() {
  if (!keyring) return;
  GDBusConnection* bus = connectionOf(keyring);
  const char* session = secret_service_get_session_dbus_path(keyring);
  if (session && !owner.empty() && !connectionClosed(keyring))
    g_dbus_connection_call(bus, owner.c_str(), session, "org.freedesktop.Secret.Session", "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr,
                           nullptr, nullptr);
  if (watch) g_dbus_connection_signal_unsubscribe(bus, watch);
  watch = 0;
  g_clear_object(&keyring);
  owner.clear();
  ownerLeft = false;
}

}  // namespace velto::native

#include "platform/linux/dbus/sleep_lock.h"

#include <gio/gio.h>
#include <unistd.h>

#include <utility>

#include "platform/linux/dbus/sleep_inhibitor.h"

namespace velto::native {

namespace {

constexpr const char* logind = "org.freedesktop.login1";

}  // namespace

// Not through GLib's shared system bus connection: connecting to a bus that does not answer
// would hold every later user of it.
SleepLock::SleepLock(std::string who, std::string why, int timeoutMs)
    : who(std::move(who)),
      why(std::move(why)),
      timeoutMs(timeoutMs),
      connecting(g_cancellable_new()) {
  ask();
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!address) return;
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, connecting, &SleepLock::connected, this);
}

SleepLock::~SleepLock() {
  g_cancellable_cancel(connecting);
  g_object_unref(connecting);
  if (watch) g_bus_unwatch_name(watch);
  if (bus) {
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    g_object_unref(bus);
  }
  if (descriptor >= 0) close(descriptor);
}

void SleepLock::ask() {
  if (descriptor < 0) descriptor = inhibitIdleSleep(who, why, timeoutMs);
}

// Cancelled when the lock went first, which then gives no connection: `self` is gone and must
// not be touched.
void SleepLock::connected(GObject*, GAsyncResult* result, void* self) {
  GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
  if (!bus) return;
  auto* lock = static_cast<SleepLock*>(self);
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  lock->bus = bus;
  lock->watch = g_bus_watch_name_on_connection(bus, logind, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &SleepLock::appeared, nullptr, lock, nullptr);
}

// A lock already held outlives a restart of logind, which keeps its inhibitors.
void SleepLock::appeared(GDBusConnection*, const char*, const char*, void* self) {
  static_cast<SleepLock*>(self)->ask();
}

}  // namespace velto::native

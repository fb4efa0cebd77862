#include "platform/linux/desktop/gtk_start.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace velto::native {

namespace {

constexpr const char* busAddress = "DBUS_SESSION_BUS_ADDRESS";

// GTK 3's application, once registered with a session bus that has no session manager on it,
// waits for the desktop portal to start and answer before it goes on: most of a second on a
// new session, before the first window. This one needs no bus (the instance does the bus's
// part), so it registers while the bus's address is hidden from it. Nothing else has connected
// to the bus yet, so no connection is shared with it; GLib reads the address again for the next
// connection.
void registerOffTheBus(GtkApplication* windows) {
  const char* set = g_getenv(busAddress);
  const std::optional<std::string> address = set ? std::optional<std::string>(set) : std::nullopt;
  g_setenv(busAddress, "", TRUE);
  g_application_register(G_APPLICATION(windows), nullptr, nullptr);
  if (address) {
    g_setenv(busAddress, address->c_str(), TRUE);
  } else {
    g_unsetenv(busAddress);
  }
}

}  // namespace

GtkApplication* startGtk() {
  // Before the application is registered, with the bus in reach, so that accessibility finds
  // its own bus through it.
  const bool display = gtk_init_check(nullptr, nullptr);
  GtkApplication* windows = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  if (display) registerOffTheBus(windows);
  return windows;
}

GApplication* registerInstance(const char* id, bool unique, bool replace) {
  int flags = G_APPLICATION_ALLOW_REPLACEMENT;
  if (!unique) flags |= G_APPLICATION_NON_UNIQUE;
  if (replace) flags |= G_APPLICATION_REPLACE;
  GApplication* instance = g_application_new(id, static_cast<GApplicationFlags>(flags));
  g_application_register(instance, nullptr, nullptr);
  // GLib's shared bus connection raises SIGTERM when the bus goes away; the application
  // goes on instead, and what needs the bus then does nothing.
  if (GDBusConnection* bus = g_application_get_dbus_connection(instance))
    g_dbus_connection_set_exit_on_close(bus, FALSE);
  return instance;
}

}  // namespace velto::native

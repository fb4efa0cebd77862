#include "platform/linux/dbus/sleep_inhibitor.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "platform/linux/dbus/system_bus.h"

namespace velto::native {

// "block" rather than "delay": logind takes delay locks only for sleep and shutdown, and one
// only postpones a suspend by a few seconds; a block lock keeps the computer awake. "idle"
// keeps logind's own idle action away, "sleep" any suspend a desktop asks for.
int inhibitIdleSleep(const std::string& who, const std::string& why, int timeoutMs) {
  GUnixFDList* descriptors = nullptr;
  GVariant* reply = callSystemBus(
      {"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
       "Inhibit", g_variant_new("(ssss)", "idle:sleep", who.c_str(), why.c_str(), "block"),
       G_VARIANT_TYPE("(h)"), &descriptors},
      timeoutMs);
  int inhibitor = -1;
  if (reply && descriptors) {
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    // A duplicate of its own, closed on exec, so no child process holds the lock.
    inhibitor = g_unix_fd_list_get(descriptors, index, nullptr);
  }
  if (descriptors) g_object_unref(descriptors);
  if (reply) g_variant_unref(reply);
  return inhibitor;
}

}  // namespace velto::native

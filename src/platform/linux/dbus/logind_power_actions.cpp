#include "platform/linux/dbus/logind_power_actions.h"

#include <gio/gio.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/linux/dbus/system_bus.h"

namespace velto::native {

namespace {

constexpr gint64 budgetUs = 2 * G_USEC_PER_SEC;
constexpr const char* service = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* manager = "org.freedesktop.login1.Manager";

// One action's calls share a single time budget.
class Deadline {
 public:
  int remainingMs() const { return static_cast<int>((end - g_get_monotonic_time()) / 1000); }

 private:
  gint64 end = g_get_monotonic_time() + budgetUs;
};

GVariant* call(Deadline& deadline, SystemBusCall request) {
  const int timeoutMs = deadline.remainingMs();
  if (timeoutMs <= 0) {
    if (request.parameters) g_variant_unref(g_variant_ref_sink(request.parameters));
    return nullptr;
  }
  return callSystemBus(request, timeoutMs);
}

void callManager(Deadline& deadline, const char* method, GVariant* parameters) {
  GVariant* reply = call(deadline, {service, managerPath, manager, method, parameters, nullptr});
  if (reply) g_variant_unref(reply);
}

// The session this process runs in: the one its login set up, else the one logind files it in.
std::optional<std::string> sessionId(Deadline& deadline) {
  const char* inherited = g_getenv("XDG_SESSION_ID");
  if (inherited && *inherited) return std::string(inherited);
  GVariant* path =
      call(deadline, {service, managerPath, manager, "GetSessionByPID",
                      g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)")});
  if (!path) return std::nullopt;
  const gchar* object = nullptr;
  g_variant_get(path, "(&o)", &object);
  GVariant* reply = call(deadline, {service, object, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.freedesktop.login1.Session", "Id"),
                                    G_VARIANT_TYPE("(v)")});
  g_variant_unref(path);
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<std::string> id;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) id = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return id;
}

void onSession(const char* method) {
  Deadline deadline;
  if (const auto id = sessionId(deadline))
    callManager(deadline, method, g_variant_new("(s)", id->c_str()));
}

}  // namespace

void LogindPowerActions::lockScreen() {
  onSession("LockSession");
}

void LogindPowerActions::restart() {
  Deadline deadline;
  callManager(deadline, "Reboot", g_variant_new("(b)", FALSE));
}

void LogindPowerActions::shutDown() {
  Deadline deadline;
  callManager(deadline, "PowerOff", g_variant_new("(b)", FALSE));
}

void LogindPowerActions::logOut() {
  onSession("TerminateSession");
}

}  // namespace velto::native

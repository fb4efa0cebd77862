#include "platform/linux/wayland/portal/portal_inhibitor.h"

#include <gio/gio.h>

#include <algorithm>

#include "platform/linux/wayland/portal/portal_names.h"

namespace velto::native {

namespace {

// The portal's flags for suspend (4) and idleness (8).
constexpr guint32 suspend = 4;
constexpr guint32 idle = 8;

}  // namespace

std::unique_ptr<PortalInhibition> PortalInhibition::begin(const std::string& why, int timeoutMs) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  std::unique_ptr<PortalInhibition> inhibition(new PortalInhibition(bus, why, timeoutMs));
  if (!inhibition->ask(idle | suspend)) return nullptr;
  return inhibition;
}

// A refusal comes as the request's Response, which may come before the call's reply was read:
// every request's answer is listened to from before the first call.
PortalInhibition::PortalInhibition(GDBusConnection* bus, std::string why, int timeoutMs)
    : bus(bus), why(std::move(why)), timeoutMs(timeoutMs) {
  subscription = g_dbus_connection_signal_subscribe(
      bus, portalName, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &PortalInhibition::onResponse, this, nullptr);
}

PortalInhibition::~PortalInhibition() {
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  for (const Held& request : requests)
    g_dbus_connection_call(bus, portalName, request.path.c_str(), "org.freedesktop.portal.Request",
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs,
                           nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

// No window: the inhibition is the application's, not one window's. Not started on demand,
// like the session services, so a desktop without a portal costs no wait.
bool PortalInhibition::ask(std::uint32_t flags) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(why.c_str()));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, portalName, portalPath, "org.freedesktop.portal.Inhibit", "Inhibit",
      g_variant_new("(sua{sv})", "", flags, &options), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr);
  if (!reply) return false;
  const gchar* request = nullptr;
  g_variant_get(reply, "(&o)", &request);
  requests.push_back({request, flags});
  g_variant_unref(reply);
  return true;
}

void PortalInhibition::onResponse(GDBusConnection*, const char*, const char* path, const char*,
                                  const char*, GVariant* parameters, void* self) {
  guint32 response = 0;
  g_variant_get_child(parameters, 0, "u", &response);
  if (response != 0) static_cast<PortalInhibition*>(self)->refused(path);
}

void PortalInhibition::refused(const std::string& path) {
  const auto found = std::find_if(requests.begin(), requests.end(),
                                  [&](const Held& request) { return request.path == path; });
  if (found == requests.end()) return;
  const std::uint32_t flags = found->flags;
  requests.erase(found);
  if (flags == (idle | suspend)) {
    g_debug("keep-awake: the portal refused idle and suspend together; asking for each alone");
    ask(idle);
    ask(suspend);
  } else {
    g_warning("keep-awake: the desktop portal refused to inhibit %s",
              flags == idle ? "idleness" : "suspend");
  }
}

}  // namespace velto::native

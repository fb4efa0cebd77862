/*
 * Answers questions about the machine and its session: the host's display name, the user's
 * languages, and whether X11 input synthesis and screen capture are available. The name is asked
 * of the system bus first, with GLib's host name behind it. Languages come from the environment as
 * hyphenated tags in order of preference. Both permission answers need the default GDK display to
 * be an X11 one, so they are false without a display.
 */
#include "platform/linux/device.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

namespace velto::native {

namespace {

constexpr int busTimeoutMs = 500;

std::optional<std::string> prettyHostName() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!bus) return std::nullopt;
  // The call starts no service and waits half a second at most; an error or a timeout gives no
  // reply, and localizedHostName falls back to the plain host name.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.hostname1", "/org/freedesktop/hostname1",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.hostname1", "PrettyHostname"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, busTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<std::string> name;
  // An unset pretty name can arrive as an empty string, which counts as none.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) && *g_variant_get_string(value, nullptr))
    name = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return name;
}

// "en_US.UTF-8@euro" is "en-US"; "C" and "POSIX" name no language.
std::optional<std::string> languageTag(std::string locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

bool hasExtension(const char* name) {
  GdkDisplay* display = gdk_display_get_default();
  // The backend is checked first because gdk_x11_display_get_xdisplay is valid only for an X11
  // display.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(gdk_x11_display_get_xdisplay(display), name, &opcode, &event, &error);
}

}  // namespace

std::optional<std::string> DesktopDevice::localizedHostName() {
  if (auto pretty = prettyHostName()) return pretty;
  const char* name = g_get_host_name();
  if (!name || !*name) return std::nullopt;
  return std::string(name);
}

std::vector<std::string> DesktopDevice::preferredLanguages() {
  std::vector<std::string> languages;
  const auto add = [&languages](const std::string& locale) {
    const auto tag = languageTag(locale);
    // A repeated tag keeps its first, most preferred place.
    if (tag && std::find(languages.begin(), languages.end(), *tag) == languages.end())
      languages.push_back(*tag);
  };
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string rest = list;
    // "de:en_US" has size 8: the first round adds "de" and moves start to 3, the second adds
    // "en-US" and moves it to 9, which ends the loop. Empty pieces are dropped by languageTag.
    for (std::size_t start = 0; start <= rest.size();) {
      const std::size_t end = std::min(rest.find(':', start), rest.size());
      add(rest.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable)) add(value);
  }
  return languages;
}

// On X11 nothing has to be granted: input synthesis needs only the XTest extension.
bool DesktopDevice::accessibilityTrusted() { return hasExtension("XTEST"); }

bool DesktopDevice::screenCaptureAllowed() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

// X11 has no permission prompts to show.
void DesktopDevice::requestAccessibility() {}
void DesktopDevice::requestScreenCapture() {}

}  // namespace velto::native

#include "platform/linux/desktop/desktop_device.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/dbus/system_bus.h"

namespace velto::native {

namespace {

constexpr int busTimeoutMs = 500;

std::optional<std::string> prettyHostName() {
  GVariant* reply = callSystemBus(
      {.service = "org.freedesktop.hostname1",
       .path = "/org/freedesktop/hostname1",
       .interface = "org.freedesktop.DBus.Properties",
       .method = "Get",
       .parameters = g_variant_new("(ss)", "org.freedesktop.hostname1", "PrettyHostname"),
       .replyType = G_VARIANT_TYPE("(v)")},
      busTimeoutMs);
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<std::string> name;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) && *g_variant_get_string(value, nullptr))
    name = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return name;
}

template <typename Kind>
bool consistsOf(std::string_view text, std::size_t shortest, std::size_t longest, Kind isKind) {
  return text.size() >= shortest && text.size() <= longest &&
         std::all_of(text.begin(), text.end(), isKind);
}

bool isLetter(char c) {
  return g_ascii_isalpha(c);
}
bool isDigit(char c) {
  return g_ascii_isdigit(c);
}

template <typename Change>
std::string cased(std::string_view text, Change change) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), change);
  return result;
}

std::optional<std::string> scriptOf(std::string_view modifier) {
  if (modifier == "latin") return "Latn";
  if (modifier == "cyrillic") return "Cyrl";
  if (modifier == "devanagari") return "Deva";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> languageTag(std::string_view locale) {
  const std::size_t at = locale.find('@');
  const std::string_view modifier = at == std::string_view::npos ? "" : locale.substr(at + 1);
  const std::string_view name = locale.substr(0, std::min(at, locale.find('.')));
  const std::size_t underscore = name.find('_');
  const std::string_view language = name.substr(0, underscore);
  const std::string_view territory =
      underscore == std::string_view::npos ? "" : name.substr(underscore + 1);
  // ISO 639 codes have two or three letters, which also leaves out "C" and "POSIX".
  if (!consistsOf(language, 2, 3, isLetter)) return std::nullopt;
  if (!territory.empty() && !consistsOf(territory, 2, 2, isLetter) &&
      !consistsOf(territory, 3, 3, isDigit))
    return std::nullopt;
  std::string tag = cased(language, g_ascii_tolower);
  if (const auto script = scriptOf(modifier)) tag += "-" + *script;
  if (!territory.empty()) tag += "-" + cased(territory, g_ascii_toupper);
  return tag;
}

std::optional<std::string> DesktopDevice::localizedHostName() {
  if (auto pretty = prettyHostName()) return pretty;
  const char* name = g_get_host_name();
  if (!name || !*name) return std::nullopt;
  return std::string(name);
}

// The variables gettext consults for messages, most preferred first.
std::vector<std::string> DesktopDevice::preferredLanguages() {
  std::vector<std::string> locales;
  if (const char* list = std::getenv("LANGUAGE")) {
    gchar** entries = g_strsplit(list, ":", -1);
    for (gchar** entry = entries; *entry; ++entry) locales.emplace_back(*entry);
    g_strfreev(entries);
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable)) locales.emplace_back(value);
  }
  std::vector<std::string> languages;
  for (const auto& locale : locales) {
    const auto tag = languageTag(locale);
    if (tag && std::find(languages.begin(), languages.end(), *tag) == languages.end())
      languages.push_back(*tag);
  }
  return languages;
}

}  // namespace velto::native

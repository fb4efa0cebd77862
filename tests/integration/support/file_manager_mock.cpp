/*
 * Starts a dbusmock process that takes the file manager's name on the session bus, teaches it a
 * ShowItems method and later reads its call log back. The constructor takes these steps in order
 * and sets answering at the last one, so a failure at any step leaves it false. The destructor
 * ends the process.
 */
#include "file_manager_mock.h"

#include <gio/gio.h>

#include "host.h"

namespace velto::testing {

namespace {

constexpr const char* serviceName = "org.freedesktop.FileManager1";
constexpr const char* objectPath = "/org/freedesktop/FileManager1";
constexpr const char* mockInterface = "org.freedesktop.DBus.Mock";
constexpr int timeoutMs = 5000;

// Debian's dbusmock belongs to the system Python, which may not be first on the PATH.
constexpr const char* python = "/usr/bin/python3";

bool hasOwner(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", serviceName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
      nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Returns null on an error or timeout; otherwise the caller owns the reply and must unref it. The
// no-auto-start flag keeps the bus from launching an installed file manager under this name when
// the mock is not running.
GVariant* callMock(GDBusConnection* bus, const char* method, GVariant* arguments) {
  return g_dbus_connection_call_sync(bus, serviceName, objectPath, mockInterface, method, arguments,
                                     nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr,
                                     nullptr);
}

}  // namespace

FileManagerMock::FileManagerMock() {
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE, nullptr, python, "-m", "dbusmock",
                             serviceName, objectPath, serviceName, nullptr);
  if (!bus || !process) return;
  if (!spinUntil([&] { return hasOwner(bus); }, 15)) return;
  // The input signature "ass" is an array of strings followed by a string; the empty output
  // signature and body make a method that returns nothing.
  GVariant* reply =
      callMock(bus, "AddMethod", g_variant_new("(sssss)", serviceName, "ShowItems", "ass", "", ""));
  if (!reply) return;
  g_variant_unref(reply);
  answering = true;
}

FileManagerMock::~FileManagerMock() {
  if (process) {
    g_subprocess_send_signal(process, SIGTERM);
    g_subprocess_wait(process, nullptr, nullptr);
    g_object_unref(process);
  }
  if (bus) g_object_unref(bus);
}

std::vector<std::vector<std::string>> FileManagerMock::shownItems() {
  std::vector<std::vector<std::string>> shown;
  GVariant* reply = callMock(bus, "GetCalls", nullptr);
  if (!reply) return shown;
  GVariantIter* calls = nullptr;
  g_variant_get(reply, "(a(tsav))", &calls);
  guint64 time = 0;
  const char* method = nullptr;
  GVariantIter* arguments = nullptr;
  while (g_variant_iter_loop(calls, "(t&sav)", &time, &method, &arguments)) {
    if (std::string(method) != "ShowItems") continue;
    GVariant* first =
        g_variant_iter_n_children(arguments) > 0 ? g_variant_iter_next_value(arguments) : nullptr;
    // Each logged argument is wrapped in a variant and must be unwrapped before its type can be
    // checked. A call without a string array still adds an empty list, which keeps one entry per
    // ShowItems call.
    GVariant* uris = first ? g_variant_get_variant(first) : nullptr;
    std::vector<std::string> items;
    if (uris && g_variant_is_of_type(uris, G_VARIANT_TYPE_STRING_ARRAY)) {
      gsize count = 0;
      // Only the array is newly allocated; its strings belong to uris, so they are copied before
      // uris is released.
      const gchar** texts = g_variant_get_strv(uris, &count);
      items.assign(texts, texts + count);
      g_free(texts);
    }
    if (uris) g_variant_unref(uris);
    if (first) g_variant_unref(first);
    shown.push_back(std::move(items));
  }
  g_variant_iter_free(calls);
  g_variant_unref(reply);
  return shown;
}

void FileManagerMock::clearCalls() {
  GVariant* reply = callMock(bus, "ClearCalls", nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace velto::testing

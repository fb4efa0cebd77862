/*
 * Each helper sends one method call over the session bus through callMock, to the mock interface
 * on the portal's own name and object path. Setters drop the reply, while readers unpack it into
 * standard containers and release it. A failed call fails the running test without stopping it,
 * and the readers then return zero or an empty container. The last two functions use no bus and
 * read the environment instead.
 */
#include "portal_mock.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace velto::testing {

namespace {

constexpr const char* portal = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* mockInterface = "org.freedesktop.DBus.Mock";

// Takes over the caller's reference; null, which callMock returns on failure, is accepted.
void ignore(GVariant* reply) {
  if (reply) g_variant_unref(reply);
}

// With typed set, the text carries type prefixes where GVariant needs them: an unsigned 3 prints
// as "uint32 3", otherwise as "3".
std::string printed(GVariant* value, bool typed) {
  gchar* text = g_variant_print(value, typed);
  std::string result = text;
  g_free(text);
  return result;
}

}  // namespace

// Blocks for up to 5000 ms. A floating parameters tuple is consumed by the call, and the caller
// owns the reply.
GVariant* callMock(const char* method, GVariant* parameters) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, portal, portalPath, mockInterface, method, parameters,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  EXPECT_TRUE(reply) << method << ": " << (error ? error->message : "");
  if (error) g_error_free(error);
  g_object_unref(bus);
  return reply;
}

void setStream(std::uint32_t node) {
  ignore(callMock("SetStream", g_variant_new("(uii)", node, 1280, 720)));
}

void setStartResponse(std::uint32_t response) {
  ignore(callMock("SetStartResponse", g_variant_new("(u)", response)));
}

void setRemoteDesktop(std::uint32_t types, std::uint32_t version) {
  ignore(callMock("SetRemoteDesktop", g_variant_new("(uu)", types, version)));
}

void setGrantedDevices(std::uint32_t types) {
  ignore(callMock("SetGrantedDevices", g_variant_new("(u)", types)));
}

std::uint32_t starts() {
  GVariant* reply = callMock("Starts", nullptr);
  guint32 count = 0;
  if (reply) g_variant_get(reply, "(u)", &count);
  ignore(reply);
  return count;
}

std::map<std::string, std::string> lastSelection(const char* method) {
  std::map<std::string, std::string> options;
  GVariant* reply = callMock(method, nullptr);
  if (!reply) return options;
  // The reply is a tuple whose first member is the array of calls, newest last.
  GVariant* calls = g_variant_get_child_value(reply, 0);
  if (const gsize count = g_variant_n_children(calls)) {
    GVariant* last = g_variant_get_child_value(calls, count - 1);
    GVariantIter iter;
    g_variant_iter_init(&iter, last);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
      options[name] = printed(value, true);
      // Each step of g_variant_iter_next hands out a new reference to the value, but the name is
      // borrowed from the dictionary.
      g_variant_unref(value);
    }
    g_variant_unref(last);
  }
  g_variant_unref(calls);
  g_variant_unref(reply);
  return options;
}

std::vector<std::string> sessionCalls() {
  std::vector<std::string> calls;
  GVariant* reply = callMock("SessionCalls", nullptr);
  if (!reply) return calls;
  GVariantIter* iter = nullptr;
  // This format allocates the iterator, so it must be freed; the strings point into the reply and
  // are copied before its release.
  g_variant_get(reply, "(as)", &iter);
  for (const gchar* call = nullptr; g_variant_iter_next(iter, "&s", &call);)
    calls.emplace_back(call);
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return calls;
}

std::vector<std::string> notifyCalls() {
  std::vector<std::string> calls;
  GVariant* reply = callMock("GetCalls", nullptr);
  if (!reply) return calls;
  GVariant* list = g_variant_get_child_value(reply, 0);
  for (gsize i = 0; i < g_variant_n_children(list); ++i) {
    guint64 time = 0;
    const gchar* name = nullptr;
    GVariant* arguments = nullptr;
    g_variant_get_child(list, i, "(t&s@av)", &time, &name, &arguments);
    if (g_str_has_prefix(name, "Notify")) {
      std::string call = name;
      // Skips the session and options; arguments 272 and 1 after them give "NotifyName 272 1".
      for (gsize a = 2; a < g_variant_n_children(arguments); ++a) {
        GVariant* boxed = g_variant_get_child_value(arguments, a);
        // Every argument is wrapped in a variant of its own, so it is unboxed before printing.
        GVariant* value = g_variant_get_variant(boxed);
        call += " " + printed(value, false);
        g_variant_unref(value);
        g_variant_unref(boxed);
      }
      calls.push_back(call);
    }
    g_variant_unref(arguments);
  }
  g_variant_unref(list);
  g_variant_unref(reply);
  // Emptying the log after reading keeps these calls out of the next result.
  ignore(callMock("ClearCalls", nullptr));
  return calls;
}

// Splits at whitespace: "a=41 b=42" gives a→41 and b→42. Entries without '=' are skipped, and a
// repeated name keeps its last number.
std::map<std::string, std::uint32_t> sourceNodes() {
  std::map<std::string, std::uint32_t> nodes;
  std::istringstream list(std::getenv("VELTO_TEST_NODES") ? std::getenv("VELTO_TEST_NODES") : "");
  for (std::string entry; list >> entry;)
    if (const auto equals = entry.find('='); equals != std::string::npos)
      nodes[entry.substr(0, equals)] = std::stoul(entry.substr(equals + 1));
  return nodes;
}

// Read as hexadecimal, so "ff2080" gives 0xff2080; an unset variable gives 0.
std::uint32_t sourceColour() {
  const char* colour = std::getenv("VELTO_TEST_COLOUR");
  return colour ? std::stoul(colour, nullptr, 16) : 0;
}

}  // namespace velto::testing

/*
 * Opens a portal session that shares one monitor, with keyboard and pointer where the portal
 * offers both, and closes it on destruction. Opening runs a fixed chain of requests on a private
 * bus connection: create the session, select devices and sources, ask for the clipboard, then
 * start. The first step that fails ends the chain and drops the half-made session. Every request
 * after the first names the session by the handle that creation stored. What the start grants
 * (stream, devices, clipboard, restore token) is kept in the object, and the PipeWire descriptor
 * is fetched separately afterwards.
 */
#include "platform/linux/wayland/portal/portal_session.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "platform/linux/wayland/portal/portal_names.h"
#include "platform/linux/wayland/portal/portal_request.h"

namespace velto::native {

namespace {

constexpr const char* screenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* remoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* clipboardInterface = "org.freedesktop.portal.Clipboard";
constexpr guint32 monitorSource = 1;
constexpr guint32 cursorEmbedded = 2;
// Asks the portal to keep the grant until the user revokes it, so a later start with the restore
// token can do without the dialog.
constexpr guint32 persistUntilRevoked = 2;
// The portal answers at once, except Start, which waits for the user's choice.
constexpr int answerSeconds = 10;
// Three minutes for the user to choose; a dialog left open longer counts as no answer.
constexpr int choiceSeconds = 180;

// A connection of the session's own rather than the process-wide shared one, because the
// destructor closes it, which would cut off every other user of a shared one. The message bus flag
// makes it register with the bus and get the unique name that request paths are built from. The
// caller owns the result; null on failure or cancellation.
GDBusConnection* ownConnection(GCancellable* cancel) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancel, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancel, nullptr);
  g_free(address);
  return bus;
}

// Begins the options of a request. `token` must be the one also given to PortalRequest::call, or
// the answer arrives on a path nobody listens to. The caller finishes the dictionary with
// g_variant_dict_end.
void startOptions(GVariantDict* dict, const std::string& token) {
  g_variant_dict_init(dict, nullptr);
  g_variant_dict_insert(dict, "handle_token", "s", token.c_str());
}

// For steps whose results carry nothing needed: frees them and tells only whether there were any.
// After the unref the pointer is compared with null, never followed.
bool answered(GVariant* results) {
  if (results) g_variant_unref(results);
  return results != nullptr;
}

// A uint32 property of a portal interface; nothing where the portal lacks it. The first look
// at the portal may start it: the bus starts it on demand, and a session in which no
// application asked for it yet has none running.
std::optional<std::uint32_t> property(GDBusConnection* bus, const char* name,
                                      const char* interface = remoteDesktop) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, portalName, portalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      callTimeoutMs, nullptr, nullptr);
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<std::uint32_t> number;
  // The getter demands this exact type, so a property of another type counts as lacking.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) number = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return number;
}

// The first stream of Start's results, which must tell its size to be usable.
std::optional<PortalSession::Stream> firstStream(GVariant* results) {
  GVariant* streams = g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})"));
  if (!streams) return std::nullopt;
  std::optional<PortalSession::Stream> stream;
  // Exactly one stream is accepted: none or several give nothing, as does a size with a side of 0
  // or less.
  if (g_variant_n_children(streams) == 1) {
    guint32 node = 0;
    GVariant* properties = nullptr;
    g_variant_get_child(streams, 0, "(u@a{sv})", &node, &properties);
    gint32 width = 0, height = 0;
    if (g_variant_lookup(properties, "size", "(ii)", &width, &height) && width > 0 && height > 0)
      stream = PortalSession::Stream{node, width, height};
    g_variant_unref(properties);
  }
  g_variant_unref(streams);
  return stream;
}

}  // namespace

std::unique_ptr<PortalSession> PortalSession::open(const Tokens& tokens, GCancellable* cancel) {
  GDBusConnection* bus = ownConnection(cancel);
  if (!bus) return nullptr;
  // The session owns the connection from here on, so each return below that drops the session also
  // closes the connection.
  std::unique_ptr<PortalSession> session(new PortalSession(bus));
  // The requests' answers come to this thread's own context, not to the application's.
  GMainContext* context = g_main_context_new();
  // Must be in place before the handshake: signal subscriptions deliver to the context that is the
  // thread's default when they are made, and PortalRequest::call iterates that same one. Push and
  // pop have to happen on the same thread.
  g_main_context_push_thread_default(context);
  const bool granted = session->handshake(tokens, cancel);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  // Dropping the session here runs its destructor, which closes a portal session already created.
  if (!granted) return nullptr;
  return session;
}

// Nothing unless both keyboard and pointer are offered: a portal with the pointer alone fails the
// mask test and gets a plain screen cast. A portal that offers both but does not tell its version
// counts as version 1, which selectDevices gives no persistence options.
std::optional<std::uint32_t> PortalSession::remoteDesktopVersion(GDBusConnection* bus) {
  const auto types = property(bus, "AvailableDeviceTypes");
  if (!types || (*types & (keyboard | pointer)) != (keyboard | pointer)) return std::nullopt;
  return property(bus, "version").value_or(1);
}

bool PortalSession::handshake(const Tokens& tokens, GCancellable* cancel) {
  const auto version = remoteDesktopVersion(bus);
  if (!version)
    return create(screenCast, cancel) && selectSources(tokens.screenCast, cancel) &&
           start(screenCast, cancel);
  // Set before the chain runs, since selectSources reads it to decide whether to send persistence
  // options.
  sessionKind = Kind::remoteDesktop;
  return create(remoteDesktop, cancel) && selectDevices(*version, tokens.remoteDesktop, cancel) &&
         selectSources(std::nullopt, cancel) && requestClipboard(cancel) &&
         start(remoteDesktop, cancel);
}

// Where the portal has a clipboard for remote desktop sessions, asked for before the start; a
// portal that refuses it still shares the screen.
bool PortalSession::requestClipboard(GCancellable* cancel) {
  if (!property(bus, "version", clipboardInterface)) return true;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, portalName, portalPath, clipboardInterface, "RequestClipboard",
      g_variant_new("(o@a{sv})", sessionHandle.c_str(),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, cancel, nullptr);
  if (reply) g_variant_unref(reply);
  // A refusal or a failed call still gives true; only cancellation stops the handshake here.
  return !g_cancellable_is_cancelled(cancel);
}

bool PortalSession::create(const char* interface, GCancellable* cancel) {
  const std::string request = PortalRequest::token();
  GVariantDict dict;
  startOptions(&dict, request);
  // A second token, separate from the request's: this one names the session object, the other the
  // request object.
  g_variant_dict_insert(&dict, "session_handle_token", "s", PortalRequest::token().c_str());
  GVariant* created = PortalRequest::call(bus, interface, "CreateSession", request,
                                          g_variant_new("(@a{sv})", g_variant_dict_end(&dict)),
                                          cancel, answerSeconds);
  if (!created) return false;
  const gchar* handle = nullptr;
  // "&s" borrows the text from `created`, so it is copied into the member before the unref below.
  if (g_variant_lookup(created, "session_handle", "&s", &handle)) sessionHandle = handle;
  g_variant_unref(created);
  return !sessionHandle.empty();
}

// Version 1 of the interface remembers nothing: its dialog comes at every start.
bool PortalSession::selectDevices(std::uint32_t version, const std::optional<std::string>& token,
                                  GCancellable* cancel) {
  const std::string request = PortalRequest::token();
  GVariantDict dict;
  startOptions(&dict, request);
  g_variant_dict_insert(&dict, "types", "u", keyboard | pointer);
  if (version >= 2) {
    g_variant_dict_insert(&dict, "persist_mode", "u", persistUntilRevoked);
    if (token) g_variant_dict_insert(&dict, "restore_token", "s", token->c_str());
  }
  return answered(PortalRequest::call(
      bus, remoteDesktop, "SelectDevices", request,
      g_variant_new("(o@a{sv})", sessionHandle.c_str(), g_variant_dict_end(&dict)), cancel,
      answerSeconds));
}

// In a RemoteDesktop session the grant is remembered with its devices, not with the sources.
bool PortalSession::selectSources(const std::optional<std::string>& token, GCancellable* cancel) {
  const std::string request = PortalRequest::token();
  GVariantDict dict;
  startOptions(&dict, request);
  g_variant_dict_insert(&dict, "types", "u", monitorSource);
  g_variant_dict_insert(&dict, "multiple", "b", FALSE);
  g_variant_dict_insert(&dict, "cursor_mode", "u", cursorEmbedded);
  // Only a plain screen cast carries its token here. For RemoteDesktop the handshake passes none,
  // and selectDevices has already sent that token.
  if (sessionKind == Kind::screenCast) {
    g_variant_dict_insert(&dict, "persist_mode", "u", persistUntilRevoked);
    if (token) g_variant_dict_insert(&dict, "restore_token", "s", token->c_str());
  }
  return answered(PortalRequest::call(
      bus, screenCast, "SelectSources", request,
      g_variant_new("(o@a{sv})", sessionHandle.c_str(), g_variant_dict_end(&dict)), cancel,
      answerSeconds));
}

bool PortalSession::start(const char* interface, GCancellable* cancel) {
  const std::string request = PortalRequest::token();
  GVariantDict dict;
  startOptions(&dict, request);
  GVariant* started = PortalRequest::call(
      bus, interface, "Start", request,
      g_variant_new("(os@a{sv})", sessionHandle.c_str(), "", g_variant_dict_end(&dict)), cancel,
      choiceSeconds);
  if (!started) return false;
  // Copied out by value, so it outlives `started`.
  const auto stream = firstStream(started);
  const gchar* next = nullptr;
  if (g_variant_lookup(started, "restore_token", "&s", &next)) restoreToken = next;
  // Without a "devices" entry the lookup leaves `grantedDevices` as it was. The user may grant
  // fewer devices than were asked for, so input code has to check this mask.
  g_variant_lookup(started, "devices", "u", &grantedDevices);
  gboolean clipboardGiven = FALSE;
  if (g_variant_lookup(started, "clipboard_enabled", "b", &clipboardGiven))
    clipboardEnabled = clipboardGiven;
  g_variant_unref(started);
  if (!stream) {
    g_warning("screen cast portal: Start gave no single stream with a size");
    return false;
  }
  granted = *stream;
  return true;
}

// Gives a descriptor that the caller owns and must close, or -1 on failure. Needs the handle of a
// session that has been started.
int PortalSession::openPipeWireRemote() {
  GUnixFDList* fds = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, portalName, portalPath, screenCast, "OpenPipeWireRemote",
      g_variant_new("(o@a{sv})", sessionHandle.c_str(),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, &fds, nullptr,
      nullptr);
  if (!reply) return -1;
  gint32 index = -1;
  g_variant_get(reply, "(h)", &index);
  g_variant_unref(reply);
  // The reply carries only an index into the descriptor list. g_unix_fd_list_get duplicates the
  // descriptor, so it stays open when the list is released.
  const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
  if (fds) g_object_unref(fds);
  return fd;
}

PortalSession::~PortalSession() {
  // A handshake that failed before CreateSession answered has no handle and nothing to close. No
  // callback is given, so the reply to Close is not waited for.
  if (!sessionHandle.empty())
    g_dbus_connection_call(bus, portalName, sessionHandle.c_str(), "org.freedesktop.portal.Session",
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                           nullptr, nullptr);
  // Flushed before closing, so the Close reaches the portal.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace velto::native

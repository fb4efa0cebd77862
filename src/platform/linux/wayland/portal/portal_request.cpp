/*
 * Sends one portal method call and blocks the calling thread until the matching Response signal, a
 * timeout or a cancellation ends the wait. The caller first takes a token, puts it in the options
 * as handle_token and passes the same one to the call, which derives from it the object path to
 * listen on. The signal handler and the timer report through a record on the stack that the
 * waiting loop checks.
 */
#include "platform/linux/wayland/portal/portal_request.h"

#include <atomic>

#include "platform/linux/wayland/portal/portal_names.h"

namespace velto::native {

namespace {

// Lives on the stack of the call that waits, so no callback may reach it once that call returns. A
// refusal also sets `answered`, but leaves `results` null.
struct Wait {
  GMainContext* context;
  const char* interface;
  const char* method;
  GVariant* results = nullptr;
  bool answered = false;
  bool late = false;
};

// The portal names request objects after the caller's unique name, ":1.42" as "1_42".
std::string requestPath(GDBusConnection* bus, const std::string& token) {
  // The + 1 skips the colon: for ":1.42" and the token "velto3" the path ends in
  // /request/1_42/velto3.
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(portalPath) + "/request/" + sender + "/" + token;
}

void onResponse(GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, void* data) {
  auto* wait = static_cast<Wait*>(data);
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  if (response == 0) {
    // The reference that "@a{sv}" gave passes to the waiting call, and from there to its caller,
    // who must unref it.
    wait->results = results;
  } else if (response == 1) {
    g_debug("portal: %s.%s: the user said no or closed the dialog", wait->interface, wait->method);
    g_variant_unref(results);
  } else {
    // The desktop's portal backend failed; its own log tells why (the wlroots one, for one,
    // shares a screen only with a GPU).
    g_warning("portal: %s.%s failed in the desktop's portal backend (response %u)", wait->interface,
              wait->method, response);
    g_variant_unref(results);
  }
  wait->answered = true;
}

gboolean onTimeout(void* data) {
  static_cast<Wait*>(data)->late = true;
  return G_SOURCE_REMOVE;
}

// From the cancelling thread: a wakeup is kept until the waiting context polls.
void onCancelled(GCancellable*, void* data) {
  g_main_context_wakeup(static_cast<Wait*>(data)->context);
}

}  // namespace

std::string PortalRequest::token() {
  // Atomic, since sessions may be opened on several threads at once.
  static std::atomic<unsigned> next{0};
  return "velto" + std::to_string(++next);
}

GVariant* PortalRequest::call(GDBusConnection* bus, const char* interface, const char* method,
                              const std::string& token, GVariant* parameters, GCancellable* cancel,
                              int seconds) {
  GMainContext* context = g_main_context_ref_thread_default();
  Wait wait{context, interface, method};
  // Subscribed before the call, so an answer that comes at once is not missed.
  const guint subscription =
      g_dbus_connection_signal_subscribe(bus, portalName, "org.freedesktop.portal.Request",
                                         "Response", requestPath(bus, token).c_str(), nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &wait, nullptr);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, portalName, portalPath, interface, method, parameters, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, cancel, &error);
  if (reply) {
    g_variant_unref(reply);
    GSource* timeout = g_timeout_source_new_seconds(static_cast<guint>(seconds));
    g_source_set_callback(timeout, onTimeout, &wait, nullptr);
    g_source_attach(timeout, context);
    const gulong cancelled =
        cancel ? g_cancellable_connect(cancel, G_CALLBACK(onCancelled), &wait, nullptr) : 0;
    // Each turn blocks until a source fires or a wakeup comes, then the three ways to end are
    // tested again.
    while (!wait.answered && !wait.late && !g_cancellable_is_cancelled(cancel))
      g_main_context_iteration(context, TRUE);
    // Also waits for a handler still running in the cancelling thread, which reads `wait`.
    if (cancel) g_cancellable_disconnect(cancel, cancelled);
    if (wait.late) g_warning("portal: %s.%s had no answer within %d s", interface, method, seconds);
    g_source_destroy(timeout);
    g_source_unref(timeout);
  } else {
    g_warning("portal: %s.%s failed: %s", interface, method, error->message);
    g_error_free(error);
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_main_context_unref(context);
  return wait.results;
}

}  // namespace velto::native

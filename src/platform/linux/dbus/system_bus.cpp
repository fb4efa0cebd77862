#include "platform/linux/dbus/system_bus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace velto::native {

namespace {

// How long an operation may take to end once it has been cancelled; it is abandoned after.
constexpr gint64 graceUs = 200 * 1000;

struct Pending {
  GDBusConnection* connection = nullptr;
  GVariant* reply = nullptr;
  GUnixFDList* descriptors = nullptr;
  bool busy = true;
};

// Runs only `context` until the pending operation ends; past `deadline` it is cancelled, and
// past the grace period abandoned: its callback then never runs, as no one runs the context.
void finish(GMainContext* context, GCancellable* cancellable, gint64 deadline,
            const Pending& pending) {
  GSource* tick = g_timeout_source_new(10);
  g_source_set_callback(
      tick, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, context);
  while (pending.busy && g_get_monotonic_time() < deadline + graceUs) {
    if (g_get_monotonic_time() >= deadline) g_cancellable_cancel(cancellable);
    g_main_context_iteration(context, TRUE);
  }
  g_source_destroy(tick);
  g_source_unref(tick);
}

void connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  pending->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
  pending->busy = false;
}

void replied(GObject* connection, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  pending->reply = g_dbus_connection_call_with_unix_fd_list_finish(
      G_DBUS_CONNECTION(connection), &pending->descriptors, result, nullptr);
  pending->busy = false;
}

int millisecondsUntil(gint64 deadline) {
  return static_cast<int>(MAX(deadline - g_get_monotonic_time(), 1000) / 1000);
}

}  // namespace

GVariant* callSystemBus(const SystemBusCall& call, int timeoutMs) {
  GVariant* parameters = call.parameters ? g_variant_ref_sink(call.parameters) : nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  const gint64 deadline = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
  Pending pending;
  if (address) {
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &connected, &pending);
    finish(context, cancellable, deadline, pending);
  }
  if (pending.connection && !g_cancellable_is_cancelled(cancellable)) {
    pending.busy = true;
    g_dbus_connection_call_with_unix_fd_list(
        pending.connection, call.service.c_str(), call.path.c_str(), call.interface.c_str(),
        call.method.c_str(), parameters, call.replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        millisecondsUntil(deadline), nullptr, cancellable, &replied, &pending);
    finish(context, cancellable, deadline, pending);
  }
  if (pending.connection) g_object_unref(pending.connection);
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  g_free(address);
  if (parameters) g_variant_unref(parameters);
  if (call.replyDescriptors)
    *call.replyDescriptors = pending.descriptors;
  else if (pending.descriptors)
    g_object_unref(pending.descriptors);
  return pending.reply;
}

}  // namespace velto::native

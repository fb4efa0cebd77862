#include "platform/linux/secret_store.h"

// The session path, needed to close sessions, is in the part of libsecret it calls unstable.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velto::native {

namespace {

// A keyring that does not answer must not freeze the page that asked.
constexpr auto callTimeout = std::chrono::seconds(5);

const SecretSchema* schema() {
  static const SecretSchema keySchema = {
      VELTO_APP_ID ".Key",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &keySchema;
}

// Cancels `cancellable` unless the guard is gone first.
class Deadline {
 public:
  Deadline() : cancellable(g_cancellable_new()) {
    g_object_ref(cancellable);
    timer = std::thread([this, c = cancellable] {
      std::unique_lock guard(lock);
      if (!finished.wait_for(guard, callTimeout, [this] { return done; })) g_cancellable_cancel(c);
      g_object_unref(c);
    });
  }
  ~Deadline() {
    {
      std::lock_guard guard(lock);
      done = true;
    }
    finished.notify_one();
    timer.join();
    g_object_unref(cancellable);
  }
  GCancellable* get() const { return cancellable; }

 private:
  GCancellable* cancellable;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  std::thread timer;
};

// A connection of its own for every call: libsecret's shared one keeps a session that a
// restarted keyring daemon no longer knows. The sync calls run private main contexts, so
// nothing of the application's main loop runs meanwhile.
SecretService* openService(GCancellable* cancellable) {
  // After the session bus went away its shared connection stays closed; libsecret would only
  // complain about it.
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
  if (!bus || g_dbus_connection_is_closed(bus)) return nullptr;
  g_autoptr(GError) error = nullptr;
  return secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
}

// The keyring keeps a session open until its client closes it or leaves the bus, and the
// shared session bus connection never leaves: close it after every call.
struct OpenService {
  explicit OpenService(GCancellable* cancellable) : service(openService(cancellable)) {}
  ~OpenService() {
    if (!service) return;
    const char* session = secret_service_get_session_dbus_path(service);
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
    if (session && bus && !g_dbus_connection_is_closed(bus))
      g_dbus_connection_call(bus, "org.freedesktop.secrets", session, "org.freedesktop.Secret.Session", "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr, nullptr);
    g_object_unref(service);
  }
  OpenService(const OpenService&) = delete;
  OpenService& operator=(const OpenService&) = delete;
  SecretService* service;
};

GHashTable* attributesFor(const std::string& service, const std::string& account) {
  return secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr);
}

// Searches without unlocking: libsecret's own lookup would ask the user to unlock a locked
// keyring, and a dismissed prompt would read as "no such item".
SecretStore::Lookup lookup(SecretService* service, GHashTable* attributes, GCancellable* cancellable) {
  using Status = SecretStore::Status;
  g_autoptr(GError) error = nullptr;
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
  GList* items = secret_service_search_sync(service, schema(), attributes, flags, cancellable, &error);
  if (error) return {Status::failed, {}};
  if (!items) return {Status::missing, {}};
  SecretStore::Lookup result{Status::failed, {}};
  for (GList* item = items; item && result.status != Status::found; item = item->next) {
    if (secret_item_get_locked(SECRET_ITEM(item->data))) continue;
    g_autoptr(SecretValue) value = secret_item_get_secret(SECRET_ITEM(item->data));
    if (!value) continue;
    gsize size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(secret_value_get(value, &size));
    result = {Status::found, std::vector<unsigned char>(bytes, bytes + size)};
  }
  g_list_free_full(items, g_object_unref);
  return result;
}

}  // namespace

SecretStore::Lookup KeyringSecretStore::find(const std::string& service, const std::string& account) {
  Deadline deadline;
  const OpenService open(deadline.get());
  SecretService* keyring = open.service;
  if (!keyring) return {Status::failed, {}};
  g_autoptr(GHashTable) attributes = attributesFor(service, account);
  return lookup(keyring, attributes, deadline.get());
}

bool KeyringSecretStore::add(const std::string& service, const std::string& account,
                             const std::vector<unsigned char>& secret) {
  Deadline deadline;
  const OpenService open(deadline.get());
  SecretService* keyring = open.service;
  if (!keyring) return false;
  g_autoptr(GHashTable) attributes = attributesFor(service, account);
  // Creating never replaces, but it would put a second item beside one made meanwhile.
  if (lookup(keyring, attributes, deadline.get()).status != Status::missing) return false;
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
      keyring, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &error);
  // Making a default keyring or unlocking one would ask the user.
  if (!collection || secret_collection_get_locked(collection)) return false;
  g_autoptr(SecretValue) value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                                  static_cast<gssize>(secret.size()), "application/octet-stream");
  g_autoptr(SecretItem) item = secret_item_create_sync(collection, schema(), attributes, "Tumo Velto key", value,
                                                       SECRET_ITEM_CREATE_NONE, deadline.get(), &error);
  return item != nullptr;
}

}  // namespace velto::native

#include "platform/linux/dbus/keyring_secret_store.h"

// Searching and reading by item path is in the part of libsecret it calls unstable.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <optional>

namespace velto::native {

namespace {

using Bytes = std::vector<unsigned char>;

// A keyring that does not answer must not freeze the page that asked.
constexpr std::chrono::milliseconds callTimeout{5000};
// What the service calls a default keyring that it makes on a client's request.
constexpr const char* defaultKeyringLabel = "Default keyring";

const SecretSchema* schema() {
  static const SecretSchema keySchema = {VELTO_APP_ID ".Key",
                                         SECRET_SCHEMA_NONE,
                                         {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
  return &keySchema;
}

GHashTable* attributesFor(const std::string& service, const std::string& account) {
  return secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(),
                                 nullptr);
}

bool empty(const GStrv paths) {
  return !paths || !paths[0];
}

Bytes bytesOf(SecretValue* value) {
  gsize size = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(secret_value_get(value, &size));
  return Bytes(bytes, bytes + size);
}

struct Read {
  std::string path;
  Bytes secret;
};

// The first of the items at `paths` that gives its secret.
std::optional<Read> firstSecret(SecretService* service, const gchar* const* paths,
                                GCancellable* cancellable, bool& broken) {
  g_autoptr(GHashTable) secrets = secret_service_get_secrets_for_dbus_paths_sync(
      service, const_cast<const gchar**>(paths), cancellable, nullptr);
  broken = !secrets;
  for (const gchar* const* path = paths; secrets && *path; ++path)
    if (auto* value = static_cast<SecretValue*>(g_hash_table_lookup(secrets, *path)))
      return Read{*path, bytesOf(value)};
  return std::nullopt;
}

struct Search {
  SecretStore::Lookup result;
  // The item read.
  std::string path;
  // The items found, when every one of them is locked.
  std::vector<std::string> locked;
};

// Searches without unlocking: libsecret's own lookup would wait for the user to unlock a locked
// keyring, and a dismissed prompt would read as "no such item". By the items' paths, which
// takes two calls; item objects would cost more calls each.
Search lookup(SecretService* service, GHashTable* attributes, GCancellable* cancellable,
              bool& broken) {
  using Status = SecretStore::Status;
  g_auto(GStrv) unlocked = nullptr;
  g_auto(GStrv) locked = nullptr;
  broken = !secret_service_search_for_dbus_paths_sync(service, schema(), attributes, cancellable,
                                                      &unlocked, &locked, nullptr);
  if (broken) return {{Status::failed, {}}, {}, {}};
  if (empty(unlocked) && empty(locked)) return {{Status::missing, {}}, {}, {}};
  if (empty(unlocked)) return {{Status::failed, {}}, {}, {locked, locked + g_strv_length(locked)}};
  auto read = firstSecret(service, unlocked, cancellable, broken);
  if (!read) return {{Status::failed, {}}, {}, {}};
  return {{Status::found, std::move(read->secret)}, std::move(read->path), {}};
}

// Runs `operation` in the process' session. An operation that reports its session broken
// (a call of it failed) runs once more in a new session, unless it already had a new one: a
// daemon that restarted before the main loop told the session of it no longer knows it. The
// sync calls run private main contexts, so nothing of the application's main loop runs meanwhile.
template <typename Result, typename Operation>
Result inSession(KeyringSession& session, GCancellable* cancellable, Result failure,
                 Operation operation) {
  for (bool fresh = !session.isOpen();; fresh = true) {
    SecretService* keyring = session.service(cancellable);
    if (!keyring) return failure;
    bool broken = false;
    Result result = operation(keyring, broken);
    if (!broken) return result;
    session.close();
    if (fresh || g_cancellable_is_cancelled(cancellable)) return result;
  }
}

}  // namespace

KeyringSecretStore::KeyringSecretStore() : asking(std::make_shared<bool>(false)) {}

KeyringSecretStore::~KeyringSecretStore() = default;

SecretStore::Lookup KeyringSecretStore::find(const std::string& service,
                                             const std::string& account) {
  const CallWatchdog::Guard deadline(watchdog, callTimeout);
  return inSession(session, deadline.get(), Lookup{Status::failed, {}},
                   [&](SecretService* keyring, bool& broken) {
                     return lookupInSession(keyring, service, account, deadline.get(), broken);
                   });
}

// An item found before in this session is read straight away; when that gives nothing (the
// item went, or was locked), the search decides.
SecretStore::Lookup KeyringSecretStore::lookupInSession(SecretService* keyring,
                                                        const std::string& service,
                                                        const std::string& account,
                                                        GCancellable* cancellable, bool& broken) {
  if (known.session == session.serial() && known.service == service && known.account == account) {
    const gchar* const paths[] = {known.path.c_str(), nullptr};
    bool unreadable = false;
    if (auto read = firstSecret(keyring, paths, cancellable, unreadable))
      return {Status::found, std::move(read->secret)};
  }
  known = {};
  g_autoptr(GHashTable) attributes = attributesFor(service, account);
  Search search = lookup(keyring, attributes, cancellable, broken);
  if (search.result.status == Status::found)
    known = {service, account, search.path, session.serial()};
  if (!search.locked.empty()) askToUnlock(keyring, search.locked);
  return std::move(search.result);
}

bool KeyringSecretStore::add(const std::string& service, const std::string& account,
                             const std::vector<unsigned char>& secret) {
  const CallWatchdog::Guard deadline(watchdog, callTimeout);
  g_autoptr(GHashTable) attributes = attributesFor(service, account);
  return inSession(session, deadline.get(), false, [&](SecretService* keyring, bool& broken) {
    // Creating never replaces, but it would put a second item beside one made meanwhile.
    if (lookup(keyring, attributes, deadline.get(), broken).result.status != Status::missing)
      return false;
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
        keyring, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &error);
    broken = error != nullptr;
    if (error) g_warning("keyring: the default keyring cannot be found: %s", error->message);
    if (!collection && !error) askForDefaultKeyring(keyring);
    if (collection && secret_collection_get_locked(collection))
      askToUnlock(keyring, {g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection))});
    if (!collection || secret_collection_get_locked(collection)) return false;
    g_autoptr(SecretValue) value =
        secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                         static_cast<gssize>(secret.size()), "application/octet-stream");
    g_autoptr(SecretItem) item =
        secret_item_create_sync(collection, schema(), attributes, "Tumo Velto key", value,
                                SECRET_ITEM_CREATE_NONE, deadline.get(), &error);
    broken = error != nullptr;
    if (error) g_warning("keyring: the key cannot be stored: %s", error->message);
    return item != nullptr;
  });
}

// The user has no default keyring at all (a fresh account, an automatic login): the service
// asks them to make one, in their own time, on the main loop; later calls find it. One prompt
// at a time.
void KeyringSecretStore::askForDefaultKeyring(SecretService* keyring) {
  if (*asking) return;
  *asking = true;
  g_debug("keyring: there is no default keyring; asking the user to make one");
  secret_collection_create(
      keyring, defaultKeyringLabel, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_CREATE_NONE,
      nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<bool>> asking(
            static_cast<std::shared_ptr<bool>*>(data));
        g_autoptr(SecretCollection) made = secret_collection_create_finish(result, nullptr);
        **asking = false;
      },
      new std::shared_ptr<bool>(asking));
}

// The keyring was not unlocked at log-in (an automatic login, a desktop that does not do it):
// the service asks the user for its password, in their own time, on the main loop; later calls
// find the items it holds readable. A dismissed prompt unlocks nothing, and a later call asks
// again. One prompt at a time.
void KeyringSecretStore::askToUnlock(SecretService* keyring,
                                     const std::vector<std::string>& paths) {
  if (*asking) return;
  *asking = true;
  g_debug("keyring: the keyring is locked; asking the user to unlock it");
  std::vector<const gchar*> objects;
  for (const auto& path : paths) objects.push_back(path.c_str());
  objects.push_back(nullptr);
  secret_service_unlock_dbus_paths(
      keyring, objects.data(), nullptr,
      +[](GObject* service, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<bool>> asking(
            static_cast<std::shared_ptr<bool>*>(data));
        g_auto(GStrv) unlocked = nullptr;
        secret_service_unlock_dbus_paths_finish(SECRET_SERVICE(service), result, &unlocked,
                                                nullptr);
        **asking = false;
      },
      new std::shared_ptr<bool>(asking));
}

}  // namespace velto::native

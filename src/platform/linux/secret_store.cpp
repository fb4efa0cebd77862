#include "platform/linux/secret_store.h"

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

}  // namespace

SecretStore::Lookup KeyringSecretStore::find(const std::string& service, const std::string& account) {
  Deadline deadline;
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), deadline.get(), &error, "service",
                                                          service.c_str(), "account", account.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    return {Status::failed, {}};
  }
  if (!value) return {Status::missing, {}};
  gsize size = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(secret_value_get(value, &size));
  Lookup found{Status::found, std::vector<unsigned char>(bytes, bytes + size)};
  secret_value_unref(value);
  return found;
}

bool KeyringSecretStore::add(const std::string& service, const std::string& account,
                             const std::vector<unsigned char>& secret) {
  // libsecret replaces an item with the same attributes, so look once more right before.
  if (find(service, account).status != Status::missing) return false;
  Deadline deadline;
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                        static_cast<gssize>(secret.size()), "application/octet-stream");
  const bool stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "Tumo Velto key",
                                                        value, deadline.get(), nullptr, "service",
                                                        service.c_str(), "account", account.c_str(), nullptr);
  secret_value_unref(value);
  return stored;
}

}  // namespace velto::native

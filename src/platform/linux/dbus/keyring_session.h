#pragma once

#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _SecretService SecretService;

namespace velto::native {

// One Secret Service session for the process: opening one costs a key exchange, far more
// than the calls made in it. It is given up once the service's owner on the bus changes (the
// keyring daemon ended or was replaced, and its sessions with it) or the bus is closed, and
// opened again on next use. Main thread.
class KeyringSession {
 public:
  KeyringSession() = default;
  ~KeyringSession();
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

  // The open session, opened now when there is none or it is gone; null when the service
  // cannot be reached.
  SecretService* service(GCancellable* cancellable);
  bool isOpen() const { return keyring != nullptr; }
  // Counts the sessions opened, so what was learnt in one is not used in another.
  unsigned serial() const { return opened; }
  // Ends the session, telling the service when it still can.
  void close();

 private:
  bool stillServed() const;
  void watchOwner(GDBusConnection* bus, GCancellable* cancellable);
  static void ownerChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                           GVariant* names, void* self);

  SecretService* keyring = nullptr;
  // The unique bus name of the daemon that holds the session, and whether it has left.
  std::string owner;
  bool ownerLeft = false;
  unsigned watch = 0;
  unsigned opened = 0;
};

}  // namespace velto::native

#pragma once

#include <memory>

#include "platform/linux/dbus/call_watchdog.h"
#include "platform/linux/dbus/keyring_session.h"
#include "platform/secret_store.h"

namespace velto::native {

// The Secret Service through libsecret: one schema whose items carry the service and the
// account as attributes, over one session kept for the process. It never asks the user to
// unlock anything: a locked keyring is a failure. Only a user without any default keyring is
// asked, by the service's own prompt, to make one; the call that found none still fails.
class KeyringSecretStore final : public SecretStore {
 public:
  KeyringSecretStore();
  ~KeyringSecretStore() override;
  Lookup find(const std::string& service, const std::string& account) override;
  bool add(const std::string& service, const std::string& account,
           const std::vector<unsigned char>& secret) override;

 private:
  // Where an item was found, so that reading it again takes one call instead of a search.
  struct KnownItem {
    std::string service, account, path;
    unsigned session = 0;
  };
  Lookup lookupInSession(SecretService* keyring, const std::string& service,
                         const std::string& account, GCancellable* cancellable, bool& broken);
  void askForDefaultKeyring(SecretService* keyring);

  CallWatchdog watchdog;
  KeyringSession session;
  KnownItem known;
  // Set while the service's prompt for a default keyring is up; shared with its completion.
  std::shared_ptr<bool> asking;
};

}  // namespace velto::native

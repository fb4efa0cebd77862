#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/dbus/call_watchdog.h"
#include "platform/linux/dbus/keyring_session.h"
#include "platform/secret_store.h"

namespace velto::native {

// The Secret Service through libsecret: one schema whose items carry the service and the
// account as attributes, over one session kept for the process. A call never waits for the
// user: one that meets a locked keyring fails at once, and the service's own prompt asks the
// user to unlock it; a user without any default keyring is asked the same way to make one.
// Later calls find what the user unlocked or made.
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
  void askToUnlock(SecretService* keyring, const std::vector<std::string>& paths);

  CallWatchdog watchdog;
  KeyringSession session;
  KnownItem known;
  // Set while one of the service's prompts (to make a default keyring, to unlock one) is up;
  // shared with its completion.
  std::shared_ptr<bool> asking;
};

}  // namespace velto::native

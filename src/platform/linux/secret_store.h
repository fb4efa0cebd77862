#pragma once

#include "platform/secret_store.h"

namespace velto::native {

// The Secret Service through libsecret: one schema whose items carry the service and the
// account as attributes. It never asks the user anything: a locked keyring is a failure.
class KeyringSecretStore final : public SecretStore {
 public:
  Lookup find(const std::string& service, const std::string& account) override;
  bool add(const std::string& service, const std::string& account,
           const std::vector<unsigned char>& secret) override;
};

}  // namespace velto::native

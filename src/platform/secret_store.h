#pragma once

#include <string>
#include <vector>

namespace velto {

// The user's secret store (keyring). Main thread; every call is bounded in time.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  enum class Status { found, missing, failed };
  struct Lookup {
    Status status = Status::failed;
    std::vector<unsigned char> secret;
  };
  // The secret of the item with these attributes. `missing` only when the store answered that
  // there is no such item; a locked store, a refusal or no store at all is `failed`.
  virtual Lookup find(const std::string& service, const std::string& account) = 0;
  // Adds an item. Never replaces one: false when the item exists or the store refused.
  virtual bool add(const std::string& service, const std::string& account,
                   const std::vector<unsigned char>& secret) = 0;
};

}  // namespace velto

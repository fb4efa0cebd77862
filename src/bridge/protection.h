#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/envelope.h"
#include "platform/platform.h"
#include "text/json.h"

namespace velto {

// Values the page keeps protected: sealed with a key that lives in the user's secret store,
// made there on first use.
class Protection {
 public:
  explicit Protection(SecretStore& secrets);

  json::Value protect(const Args&);
  json::Value unprotect(const Args&);

 private:
  std::optional<std::vector<unsigned char>> key();
  std::string lock(std::string_view text);
  std::string unlock(std::string_view text);

  SecretStore& secrets;
};

}  // namespace velto

#pragma once

#include <optional>
#include <string>

namespace velto::native {

// The desktop's permission store, where the portal keeps each grant it remembers under the
// restore token it gave for it: a token it no longer holds (revoked in the desktop's settings,
// or never given here) brings the dialog back.
class PermissionStore {
 public:
  // Whether the store holds `token` in `table`; nothing when the store does not answer.
  static std::optional<bool> holds(const char* table, const std::string& token);
};

}  // namespace velto::native

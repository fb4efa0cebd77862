#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velto::native::extension {

// Which loads a page of this web process may make: files below a granted folder, and data,
// blob and about addresses; nothing else (the host's pages never load network content).
class ReadAccess {
 public:
  // Grants reads below `folder` (after resolving its symbolic links).
  void grant(const std::string& folder);
  bool allows(std::string_view uri) const;

 private:
  bool allowsFile(std::string_view uri) const;

  // Resolved folders, each with a trailing separator.
  std::vector<std::string> folders;
};

}  // namespace velto::native::extension

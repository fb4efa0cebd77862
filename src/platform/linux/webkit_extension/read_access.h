#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velto::native::extension {

// Which loads a page of this web process may make: files below a granted folder, the web
// client's own traffic with its servers (http and https, under WebKit's usual cross-origin
// rules and the content policy the UI process sets for every page, which has already kept
// code and data from plain http beyond the loopback host; WebSockets never come here), and
// data, blob and about
// addresses; nothing else. A navigation comes here only after the tab's policy in the UI
// process allowed it, and that policy is what keeps every frame on the host's own pages.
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

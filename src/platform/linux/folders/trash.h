#pragma once

#include <string>

namespace velto::native {

// The user's Trash as the freedesktop.org Trash specification lays it out: the home Trash
// for items on its own file system, the file system's own Trash (".Trash/$uid" or
// ".Trash-$uid" at its top) for the others. Items are moved with descriptor-relative calls
// from the folder they were opened in, so nothing re-resolves their path on the way.
class Trash {
 public:
  // `home`: the home Trash folder ($XDG_DATA_HOME/Trash), made when first needed.
  explicit Trash(std::string home) : home(std::move(home)) {}

  // Moves the entry `name` of the open folder `folder` (a link itself, never its target)
  // into a Trash, with its trash information. False, the entry left in place, when no
  // Trash can take it.
  bool move(int folder, const std::string& name) const;

 private:
  std::string home;
};

}  // namespace velto::native

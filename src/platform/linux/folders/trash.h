#pragma once

#include <string>

namespace velto::native {

// The user's Trash as the freedesktop.org Trash specification lays it out, placed as GLib
// places it: the home Trash for items on the home folder's file system, the file system's
// own Trash (".Trash/$uid" or ".Trash-$uid" at its top) for the others, and none on the
// system's internal mounts (tmpfs among them) where GLib refuses. Items are moved with
// descriptor-relative calls from the folder they were opened in, so nothing re-resolves
// their path on the way.
class Trash {
 public:
  // `homeFolder`: the user's home; `homeTrash`: the home Trash folder ($XDG_DATA_HOME/Trash),
  // made when first needed.
  Trash(std::string homeFolder, std::string homeTrash)
      : homeFolder(std::move(homeFolder)), homeTrash(std::move(homeTrash)) {}

  // Moves the entry `name` of the open folder `folder` (a link itself, never its target)
  // into a Trash, with its trash information, as long as `folder` stays beneath the picked
  // folder `picked`: one that left it meanwhile gets the entry back. False, the entry left
  // in place and no Trash folder left behind, when no Trash can take it; a mount's top is
  // never taken, and no file system Trash folder is made inside `picked`.
  bool move(int folder, const std::string& name, int picked) const;

 private:
  std::string homeFolder;
  std::string homeTrash;
};

}  // namespace velto::native

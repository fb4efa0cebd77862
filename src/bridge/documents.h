#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/envelope.h"
#include "platform/platform.h"
#include "text/json.h"

namespace velto {

class Page;

// The folders the user picked in this tab and the commands on what lies in them, and the
// application's own folder in Downloads.
class Documents {
 public:
  Documents(std::weak_ptr<Page> app, Platform& platform);

  json::Value addFolder(const Args&);
  json::Value listFolder(const Args&);
  json::Value makeFolder(const Args&);
  json::Value deleteDoc(const Args&);
  json::Value renameDoc(const Args&);
  json::Value openFolder(const Args&);
  json::Value revealCommand(const Args&);

  // Where a page's path leads: a picked folder and the path below it, which the system
  // keeps inside that folder when it is used. For an item itself (to trash or rename) a link
  // in last place is the item; otherwise what it points to.
  struct Place {
    HeldFolder* folder;
    std::string relative;
  };
  enum class Naming { target, item };
  std::optional<Place> locate(std::string_view path, Naming naming = Naming::target) const;

  // Whether `path` is, or lies inside, one of the picked folders, as far as it exists, with
  // every symbolic link followed.
  bool inPicked(std::string_view path) const;

  // The folder of the application's Downloads folder that a new file of this name goes to,
  // made when missing.
  std::string folder(std::string_view name);

 private:
  std::string downloads();
  std::string sub(std::string_view name);
  std::vector<std::string> roots() const;
  bool isPickedFolder(const Place& place) const;
  std::string list(std::string_view path) const;
  void reveal(std::string_view path);

  std::weak_ptr<Page> app;
  Platform& system;
  // The folders the user picked in this tab, in order, duplicates kept: the standardised
  // path the page knows each by, and the folder itself (nothing if it could not be held).
  struct PickedFolder {
    std::string path;
    std::unique_ptr<HeldFolder> held;
  };
  std::vector<PickedFolder> picked;
  // A folder panel is up.
  bool choosing = false;
};

}  // namespace velto

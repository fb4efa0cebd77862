#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velto {

// The user's folders and the file operations that standard C++ cannot do safely.
// Main thread; failures are answered, never thrown.
class Files {
 public:
  virtual ~Files() = default;
  virtual std::string homeDirectory() = 0;
  // The user's Downloads folder (it may not exist yet).
  virtual std::string downloadsDirectory() = 0;
  // Moves the item to the user's Trash. False, with the item left in place, where it cannot
  // go to a Trash: never a permanent delete.
  virtual bool trashItem(const std::string& path) = 0;
  // Moves or renames `from` to `to` in one step that fails, overwriting nothing, when `to`
  // exists.
  virtual bool moveItem(const std::string& from, const std::string& to) = 0;
  // The size the file system records for the item itself (symbolic links not followed).
  virtual std::optional<std::uint64_t> itemSize(const std::string& path) = 0;
  // Shows the folder in the file manager.
  virtual void openFolder(const std::string& path) = 0;
  // Shows the item selected in a file manager window.
  virtual void selectInFileManager(const std::string& path) = 0;
};

}  // namespace velto

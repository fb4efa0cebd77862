#pragma once

#include <memory>
#include <string>

#include "platform/held_folder.h"

namespace velto {

// The user's folders. Main thread; failures are answered, never thrown.
class Files {
 public:
  virtual ~Files() = default;
  virtual std::string homeDirectory() = 0;
  // The user's Downloads folder (it may not exist yet).
  virtual std::string downloadsDirectory() = 0;
  // The folder at `path` (links followed), held from now on; nothing when it cannot be
  // opened as a folder.
  virtual std::unique_ptr<HeldFolder> holdFolder(const std::string& path) = 0;
  // Shows the folder in the file manager.
  virtual void openFolder(const std::string& path) = 0;
  // Shows the item selected in a file manager window.
  virtual void selectInFileManager(const std::string& path) = 0;
};

}  // namespace velto

#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/held_folder.h"
#include "platform/linux/folders/trash.h"
#include "platform/linux/folders/unique_fd.h"

namespace velto::native {

// A held folder whose every operation the kernel keeps beneath it. The folder is held by
// where it was and what it was (its path, device and inode, and the file system's handle,
// which tells a new folder from an old one of the same inode), never by an open descriptor:
// each operation opens the path afresh and refuses when it no longer leads to that same
// folder, so a folder renamed, trashed or unmounted takes no more writes and its file system
// stays free to unmount.
class BeneathFolder final : public HeldFolder {
 public:
  // Nothing when `path` cannot be opened as a folder.
  static std::unique_ptr<HeldFolder> open(const std::string& path, Trash trash);

  std::optional<Identity> identity(const std::string& relative) override;
  bool reaches(const std::string& relative) override;
  std::optional<std::string> location() override;
  std::optional<std::vector<Entry>> list(const std::string& relative,
                                         const std::function<bool(std::string_view)>& keep,
                                         std::size_t limit) override;
  std::optional<std::uint64_t> fileSize(const std::string& relative) override;
  std::optional<std::size_t> read(const std::string& relative, std::uint64_t offset,
                                  std::span<unsigned char> into) override;
  bool makeFolder(const std::string& folder, const std::string& name) override;
  Created createFile(const std::string& folder, const std::string& name) override;
  bool trash(const std::string& folder, const std::string& name) override;
  bool rename(const std::string& folder, const std::string& name,
              const std::string& newName) override;

 private:
  struct Held {
    Identity identity;
    std::string handle;  // empty where the file system gives none
  };
  BeneathFolder(std::string path, Held held, Trash bin)
      : path(std::move(path)), held(std::move(held)), bin(std::move(bin)) {}
  // The folder itself, when its path still leads to it.
  UniqueFd openRoot() const;
  UniqueFd openBelow(const std::string& relative, int flags) const;
  UniqueFd openRegularFile(const std::string& relative) const;
  // A folder that an operation acts in, with the picked folder it must stay beneath.
  struct Parent {
    UniqueFd root;
    UniqueFd folder;
    explicit operator bool() const { return root && folder; }
  };
  Parent openParent(const std::string& relative) const;

  std::string path;
  Held held;
  Trash bin;
};

}  // namespace velto::native

#pragma once

#include <memory>
#include <string>

#include "platform/held_folder.h"
#include "platform/linux/folders/trash.h"
#include "platform/linux/folders/unique_fd.h"

namespace velto::native {

// A held folder whose every operation the kernel keeps beneath it.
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
  BeneathFolder(UniqueFd root, Trash bin) : root(std::move(root)), bin(std::move(bin)) {}
  UniqueFd openFolder(const std::string& relative) const;
  UniqueFd openRegularFile(const std::string& relative) const;

  UniqueFd root;
  Trash bin;
};

}  // namespace velto::native

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A file opened for writing; bytes land in the file that was created, whatever happens to
// its path later. Closed when destroyed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // True when every byte reached the file.
  virtual bool write(std::span<const unsigned char> bytes) = 0;
};

// A folder the user picked, held as that very folder (not as whatever its path leads to
// later) and without keeping it open: once its path no longer leads to it (renamed, trashed,
// unmounted), every operation fails. Every operation names its item by a path relative to the
// folder (no leading "/", components separated by "/"; "" is the folder itself), and the system
// refuses any item that this path would reach outside the folder: through "..", through a
// link that leads out or is absolute, or through a link swapped in meanwhile. Checking and
// using are one step, so no other process can move the item out between them; what makes,
// moves or renames an entry is taken back when its folder turns out to have been moved out
// meanwhile.
// Main thread; failures are answered, never thrown.
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;

  // Which file-system object a path reaches (links followed).
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  virtual std::optional<Identity> identity(const std::string& relative) = 0;

  // Whether the path stays inside the folder as far as it exists; what does not exist yet
  // cannot lead anywhere.
  virtual bool reaches(const std::string& relative) = 0;

  // Where the folder really is now, every link resolved.
  virtual std::optional<std::string> location() = 0;

  struct Entry {
    std::string name;
    bool directory = false;  // the entry itself, a link is not followed
    std::uint64_t size = 0;  // of regular files; 0 for everything else
  };
  // The entries of the folder at the path whose names `keep` accepts, at most `limit`, in
  // the system's order; nothing when it is not a readable folder.
  virtual std::optional<std::vector<Entry>> list(const std::string& relative,
                                                 const std::function<bool(std::string_view)>& keep,
                                                 std::size_t limit) = 0;

  // Size of a regular file; nothing for anything else (folders, pipes, devices).
  virtual std::optional<std::uint64_t> fileSize(const std::string& relative) = 0;
  // Up to `into.size()` bytes of a regular file from `offset`: how many were read, or
  // nothing when the path is not a readable regular file. Never waits for a writer.
  virtual std::optional<std::size_t> read(const std::string& relative, std::uint64_t offset,
                                          std::span<unsigned char> into) = 0;

  // The operations below name a new or existing entry `name` (one component) in the folder
  // at `folder`.
  // Creates a folder; false when anything of that name exists.
  virtual bool makeFolder(const std::string& folder, const std::string& name) = 0;
  struct Created {
    std::unique_ptr<WritableFile> file;  // nothing on failure
    bool nameTaken = false;              // the failure was that the name exists
  };
  // Creates a new file exclusively, never through a link in the way.
  virtual Created createFile(const std::string& folder, const std::string& name) = 0;
  // Moves the entry (a link itself, not what it points to) to the user's Trash; false,
  // with the entry left in place, when it cannot go to a Trash: never a permanent delete.
  virtual bool trash(const std::string& folder, const std::string& name) = 0;
  // Renames the entry within its folder; fails, overwriting nothing, when `newName` exists.
  virtual bool rename(const std::string& folder, const std::string& name,
                      const std::string& newName) = 0;
};

}  // namespace velto

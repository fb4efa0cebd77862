/*
 * Carries out file operations inside one picked folder without keeping it open between calls.
 * Opening records the folder's resolved path, identity and handle; each later operation reopens
 * that path, compares it with the record, and resolves the relative path from the fresh descriptor
 * with openBeneath. Reading works on the item so opened, while changes act on a single entry name
 * in an opened parent. Making and renaming check that parent once more afterwards, so the root
 * descriptor has to stay open until the check is done.
 */
#include "platform/linux/folders/beneath_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/folders/beneath.h"

namespace velto::native {

namespace {

// A new entry's name must be one component of the folder it is made in.
bool isEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

class DescriptorFile final : public WritableFile {
 public:
  explicit DescriptorFile(UniqueFd fd) : fd(std::move(fd)) {}
  // A write may take fewer bytes than offered, so the rest is offered again until none is left.
  // False can therefore come after part of the data is already in the file. An empty span succeeds
  // without a system call.
  bool write(std::span<const unsigned char> bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
  }

 private:
  UniqueFd fd;
};

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

HeldFolder::Entry entryOf(int folder, const char* name) {
  HeldFolder::Entry entry{name, false, 0};
  struct stat status;
  // Links are described themselves, not their targets. An entry that vanished since it was read
  // from the folder stays in the list as a non-directory of size 0.
  if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return entry;
  entry.directory = S_ISDIR(status.st_mode);
  if (S_ISREG(status.st_mode)) entry.size = static_cast<std::uint64_t>(status.st_size);
  return entry;
}

// The device belongs to the identity because inode numbers are unique only within one file system.
std::optional<HeldFolder::Identity> identityOf(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return std::nullopt;
  return HeldFolder::Identity{static_cast<std::uint64_t>(status.st_dev),
                              static_cast<std::uint64_t>(status.st_ino)};
}

// The file system's own name for the object, which unlike the inode number is not given to a
// new object after this one is gone (it holds a generation number); empty where the file
// system has none.
std::string handleOf(int fd) {
  struct {
    file_handle header;
    unsigned char bytes[MAX_HANDLE_SZ];
  } handle{};
  // On the way in this is the room available, on return the length used, which is why the text
  // below takes its length from the same field.
  handle.header.handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (name_to_handle_at(fd, "", &handle.header, &mount, AT_EMPTY_PATH) != 0) return {};
  // The type goes in front of the bytes, so equal bytes of different handle types do not compare
  // equal.
  std::string text(reinterpret_cast<const char*>(&handle.header.handle_type),
                   sizeof handle.header.handle_type);
  return text.append(reinterpret_cast<const char*>(handle.header.f_handle),
                     handle.header.handle_bytes);
}

// O_PATH needs no read permission on the folder itself, and O_DIRECTORY makes anything but a
// folder fail.
UniqueFd openFolderAt(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

std::unique_ptr<HeldFolder> BeneathFolder::open(const std::string& path, Trash trash) {
  const UniqueFd root = openFolderAt(path);
  if (!root) return nullptr;
  const auto identity = identityOf(root.get());
  // The resolved path is kept rather than the one given, so a link in the given path that is later
  // pointed elsewhere does not redirect the held folder.
  std::string where = locationOf(root.get());
  if (!identity || where.empty()) return nullptr;
  return std::unique_ptr<HeldFolder>(
      new BeneathFolder(std::move(where), Held{*identity, handleOf(root.get())}, std::move(trash)));
}

UniqueFd BeneathFolder::openRoot() const {
  UniqueFd root = openFolderAt(path);
  // A failed identity lookup is an empty optional, which differs from every identity and so
  // refuses too. Where the file system gives no handle, both sides are empty and the identity
  // alone decides.
  if (!root || identityOf(root.get()) != held.identity || handleOf(root.get()) != held.handle)
    return {};
  return root;
}

UniqueFd BeneathFolder::openBelow(const std::string& relative, int flags) const {
  const UniqueFd root = openRoot();
  if (!root) return {};
  return openBeneath(root.get(), relative, flags);
}

// Both descriptors are handed out together since liesBeneath needs the root after the act. If
// either failed to open, the result tests false.
BeneathFolder::Parent BeneathFolder::openParent(const std::string& relative) const {
  Parent parent{openRoot(), {}};
  if (parent.root) parent.folder = openBeneath(parent.root.get(), relative, O_PATH | O_DIRECTORY);
  return parent;
}

// Non-blocking, so that a pipe or a device never holds the caller; only regular files pass.
UniqueFd BeneathFolder::openRegularFile(const std::string& relative) const {
  UniqueFd file = openBelow(relative, O_RDONLY | O_NONBLOCK);
  struct stat status;
  if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return file;
}

std::optional<HeldFolder::Identity> BeneathFolder::identity(const std::string& relative) {
  // O_PATH identifies an item without opening its contents, so an unreadable file or a pipe works
  // as well. A link that stays inside is followed, giving its target's identity.
  const UniqueFd item = openBelow(relative, O_PATH);
  if (!item) return std::nullopt;
  return identityOf(item.get());
}

// Tells whether a path that need not exist yet starts inside the folder, by dropping trailing
// components until something opens. With only "a" present, "a/b/c" and "a/b" fail with ENOENT and
// "a" opens, so the answer is true. Any other error, such as EXDEV for a way out, ends the search
// with false. The test reads errno as openBeneath left it, so nothing may come between the two.
bool BeneathFolder::reaches(const std::string& relative) {
  const UniqueFd root = openRoot();
  if (!root) return false;
  std::string existing = relative;
  for (;;) {
    if (openBeneath(root.get(), existing, O_PATH)) return true;
    if (errno != ENOENT || existing.empty()) return false;
    const std::size_t slash = existing.rfind('/');
    existing = slash == std::string::npos ? std::string() : existing.substr(0, slash);
  }
}

std::optional<std::string> BeneathFolder::location() {
  const UniqueFd root = openRoot();
  if (!root) return std::nullopt;
  std::string where = locationOf(root.get());
  if (where.empty()) return std::nullopt;
  return where;
}

std::optional<std::vector<HeldFolder::Entry>> BeneathFolder::list(
    const std::string& relative, const std::function<bool(std::string_view)>& keep,
    std::size_t limit) {
  // Opened for reading, as an O_PATH descriptor cannot list its entries.
  UniqueFd folder = openBelow(relative, O_RDONLY | O_DIRECTORY);
  if (!folder) return std::nullopt;
  const std::unique_ptr<DIR, DirectoryCloser> directory(fdopendir(folder.get()));
  if (!directory) return std::nullopt;
  // The stream owns the descriptor now.
  folder.release();
  std::vector<Entry> entries;
  // The limit counts entries kept, not entries looked at: names that `keep` turns down use up none
  // of it. A limit of 0 gives an empty list, which differs from the nothing returned for a folder
  // that cannot be opened.
  while (entries.size() < limit) {
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (!entry) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == ".." || !keep(name)) continue;
    entries.push_back(entryOf(dirfd(directory.get()), entry->d_name));
  }
  return entries;
}

std::optional<std::uint64_t> BeneathFolder::fileSize(const std::string& relative) {
  const UniqueFd file = openRegularFile(relative);
  struct stat status;
  if (!file || fstat(file.get(), &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

// Fills the span as far as the file reaches. From a 10-byte file at offset 4 into 16 bytes, the
// first pread gives 6, the next starts at 10 and gives 0, and the result is 6. An offset at or
// past the end gives 0, not nothing.
std::optional<std::size_t> BeneathFolder::read(const std::string& relative, std::uint64_t offset,
                                               std::span<unsigned char> into) {
  const UniqueFd file = openRegularFile(relative);
  if (!file) return std::nullopt;
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = pread(file.get(), into.data() + done, into.size() - done,
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Bytes already read are still reported when a later pread fails; only a failure before the
    // first byte gives nothing.
    if (got < 0) return done == 0 ? std::nullopt : std::optional<std::size_t>(done);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The operations that make, move or rename act in a parent folder opened beneath the picked
// one. Another process can move that parent out between the opening and the act, so each
// looks afterwards whether it still lies beneath, and takes back what landed outside.

bool BeneathFolder::makeFolder(const std::string& folder, const std::string& name) {
  const Parent parent = openParent(folder);
  if (!parent || !isEntryName(name) || mkdirat(parent.folder.get(), name.c_str(), 0777) != 0)
    return false;
  if (liesBeneath(parent.folder.get(), parent.root.get())) return true;
  // AT_REMOVEDIR removes only an empty folder, so anything put into it meanwhile is kept.
  unlinkat(parent.folder.get(), name.c_str(), AT_REMOVEDIR);
  return false;
}

HeldFolder::Created BeneathFolder::createFile(const std::string& folder, const std::string& name) {
  const Parent parent = openParent(folder);
  if (!parent || !isEntryName(name)) return {};
  // O_EXCL makes the check for a taken name and the creation one step, and a link of that name
  // counts as taken even when it leads nowhere.
  UniqueFd file(openat(parent.folder.get(), name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  // The flag tells a taken name, where another name may work, from other failures.
  if (!file) return {nullptr, errno == EEXIST};
  if (liesBeneath(parent.folder.get(), parent.root.get()))
    return {std::make_unique<DescriptorFile>(std::move(file)), false};
  // Only the file made here goes, not one put in its place meanwhile.
  struct stat made;
  struct stat named;
  if (fstat(file.get(), &made) == 0 &&
      fstatat(parent.folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      made.st_dev == named.st_dev && made.st_ino == named.st_ino)
    unlinkat(parent.folder.get(), name.c_str(), 0);
  return {};
}

bool BeneathFolder::trash(const std::string& folder, const std::string& name) {
  const Parent parent = openParent(folder);
  return parent && isEntryName(name) && bin.move(parent.folder.get(), name, parent.root.get());
}

namespace {

bool renameWithin(int folder, const std::string& name, const std::string& newName) {
  if (renameat2(folder, name.c_str(), folder, newName.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Other errors are final: EEXIST means the new name is taken, which includes a new name equal to
  // the old one.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: a hard link fails when the name is taken, which
  // is just as race-free for files.
  struct stat status;
  // Folders are refused here because they cannot be hard-linked.
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(status.st_mode))
    return false;
  // Flags of 0 link a symbolic link itself, not its target. Until the unlink below, the item has
  // both names, so an interruption in between loses nothing.
  if (linkat(folder, name.c_str(), folder, newName.c_str(), 0) != 0) return false;
  if (unlinkat(folder, name.c_str(), 0) == 0) return true;
  // A failed move leaves the item under its old name only.
  unlinkat(folder, newName.c_str(), 0);
  return false;
}

}  // namespace

bool BeneathFolder::rename(const std::string& folder, const std::string& name,
                           const std::string& newName) {
  const Parent parent = openParent(folder);
  if (!parent || !isEntryName(name) || !isEntryName(newName)) return false;
  if (!renameWithin(parent.folder.get(), name, newName)) return false;
  if (liesBeneath(parent.folder.get(), parent.root.get())) return true;
  // The way back refuses a taken name as well, so it cannot overwrite what has since appeared
  // under the old one.
  renameWithin(parent.folder.get(), newName, name);
  return false;
}

}  // namespace velto::native

#include "platform/linux/folders/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/folders/beneath.h"
#include "platform/linux/folders/trash_mounts.h"
#include "platform/linux/folders/unique_fd.h"

namespace velto::native {

namespace {

// Numbered names end somewhere: a Trash holding this many of one name is not usable.
constexpr int maximumNumber = 10000;

// Folders made for one move, taken away again (in reverse, each only while empty) when the
// move fails, so that a failed move leaves nothing behind.
class MadeFolders {
 public:
  MadeFolders() = default;
  MadeFolders(MadeFolders&&) = default;
  MadeFolders& operator=(MadeFolders&&) = default;
  ~MadeFolders() {
    for (auto made = folders.rbegin(); made != folders.rend(); ++made)
      unlinkat(made->first.get(), made->second.c_str(), AT_REMOVEDIR);
  }
  void add(int parent, const char* name) {
    folders.emplace_back(UniqueFd(fcntl(parent, F_DUPFD_CLOEXEC, 0)), name);
  }
  // The move succeeded: everything made stays.
  void keep() { folders.clear(); }

 private:
  std::vector<std::pair<UniqueFd, std::string>> folders;
};

struct Bin {
  UniqueFd files;
  UniqueFd info;
  // The folder that the recorded original paths are relative to; "" for absolute paths.
  std::string base;
  MadeFolders made;
};

UniqueFd openFolderAt(int folder, const char* name) {
  return UniqueFd(openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

enum class Making { allowed, refused };

// A folder of a Trash, made if missing and allowed: a real folder (not a link) that the
// user owns.
UniqueFd ownFolderAt(int folder, const char* name, Making making, MadeFolders& made) {
  if (making == Making::allowed) {
    if (mkdirat(folder, name, 0700) == 0)
      made.add(folder, name);
    else if (errno != EEXIST)
      return {};
  }
  UniqueFd opened = openFolderAt(folder, name);
  struct stat status;
  if (!opened || fstat(opened.get(), &status) != 0 || status.st_uid != geteuid()) return {};
  return opened;
}

// The "files" and "info" folders of the Trash folder `trash`, made when missing.
std::optional<Bin> binIn(UniqueFd trash, std::string base, MadeFolders made) {
  if (!trash) return std::nullopt;
  Bin bin{{}, {}, std::move(base), std::move(made)};
  bin.info = ownFolderAt(trash.get(), "info", Making::allowed, bin.made);
  bin.files = ownFolderAt(trash.get(), "files", Making::allowed, bin.made);
  if (!bin.files || !bin.info) return std::nullopt;
  return bin;
}

UniqueFd ownFoldersDown(const std::string& path) {
  UniqueFd current(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = 1;
  while (current && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty()) {
      if (mkdirat(current.get(), part.c_str(), 0700) != 0 && errno != EEXIST) return {};
      current = UniqueFd(openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    start = end + 1;
  }
  return current;
}

// The top folder of the file system that `folder` is on.
UniqueFd topOfFileSystem(int folder) {
  UniqueFd current(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  struct stat here;
  if (!current || fstat(current.get(), &here) != 0) return {};
  for (;;) {
    UniqueFd parent(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above;
    if (!parent || fstat(parent.get(), &above) != 0) return {};
    if (above.st_dev != here.st_dev || above.st_ino == here.st_ino) return current;
    current = std::move(parent);
    here = above;
  }
}

// The shared ".Trash/$uid" when ".Trash" is a sticky folder (not a link) and the user's folder
// in it is, or can be made, theirs.
UniqueFd sharedTrash(int top, const std::string& uid, Making making, MadeFolders& made) {
  struct stat shared;
  if (fstatat(top, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(shared.st_mode) ||
      !(shared.st_mode & S_ISVTX))
    return {};
  const UniqueFd folder = openFolderAt(top, ".Trash");
  if (!folder) return {};
  return ownFolderAt(folder.get(), uid.c_str(), making, made);
}

// The file system's own Trash, where GLib puts it: nothing on the mounts that GLib does not
// trash on; else the shared ".Trash/$uid", else the user's ".Trash-$uid". A Trash folder is
// never made inside the picked folder `picked` (an existing one is used).
std::optional<Bin> fileSystemBin(int folder, int picked) {
  UniqueFd top = topOfFileSystem(folder);
  if (!top) return std::nullopt;
  const std::string base = locationOf(top.get());
  if (base.empty() || !takesTrash(base)) return std::nullopt;
  const Making making = liesBeneath(top.get(), picked) ? Making::refused : Making::allowed;
  const std::string uid = std::to_string(geteuid());
  MadeFolders made;
  UniqueFd trash = sharedTrash(top.get(), uid, making, made);
  if (!trash) trash = ownFolderAt(top.get(), (".Trash-" + uid).c_str(), making, made);
  return binIn(std::move(trash), base, std::move(made));
}

// Whether the item is the top of a mount, which no rename can move.
bool isMountTop(int folder, const char* name, const struct stat& item) {
  struct stat parent;
  if (fstat(folder, &parent) != 0 || parent.st_dev != item.st_dev) return true;
  struct statx extended;
  if (statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) != 0) return true;
  return (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
         (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Percent-encoding of every byte but unreserved characters and "/", as the trash
// information's Path wants.
std::string escaped(const std::string& path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                       c == '~' || c == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

std::string deletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string recordedPath(const std::string& original, const std::string& base) {
  if (!base.empty() && base != "/" && original.starts_with(base + "/"))
    return original.substr(base.size() + 1);
  return original;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Moves the item from `folder`, which was at `location`, and moves it back when the folder
// turns out to have left the picked folder meanwhile, or to have moved at all (the trash
// information would name the wrong place).
bool moveInto(Bin& bin, int folder, const std::string& location, const std::string& name,
              int picked) {
  const std::string original = (location == "/" ? "" : location) + "/" + name;
  const std::string information =
      "[Trash Info]\nPath=" + escaped(recordedPath(original, bin.base)) +
      "\nDeletionDate=" + deletionDate() + "\n";
  for (int number = 1; number <= maximumNumber; ++number) {
    const std::string trashed = number == 1 ? name : name + "." + std::to_string(number);
    const std::string infoName = trashed + ".trashinfo";
    // The information file claims the name first, so two moves never take the same one.
    UniqueFd info(openat(bin.info.get(), infoName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!info) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool moved =
        writeAll(info.get(), information) &&
        renameat2(folder, name.c_str(), bin.files.get(), trashed.c_str(), RENAME_NOREPLACE) == 0;
    const int error = errno;
    if (moved && liesBeneath(folder, picked) && locationOf(folder) == location) {
      bin.made.keep();
      return true;
    }
    if (moved) renameat2(bin.files.get(), trashed.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
    unlinkat(bin.info.get(), infoName.c_str(), 0);
    if (moved || error != EEXIST) return false;
  }
  return false;
}

bool isWithin(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  return folder == "/" || path == folder || path.starts_with(folder + "/");
}

}  // namespace

// Where GLib would put it: items on the file system of the home folder go to the home Trash,
// others to their own file system's Trash.
bool Trash::move(int folder, const std::string& name, int picked) const {
  struct stat item;
  if (fstatat(folder, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(item.st_mode) && isMountTop(folder, name.c_str(), item)) return false;
  struct stat parent;
  struct stat homeStatus;
  if (fstat(folder, &parent) != 0 || stat(homeFolder.c_str(), &homeStatus) != 0) return false;
  // The trash information names where the item was: a place inside the picked folder, or
  // the item is not moved.
  const std::string location = locationOf(folder);
  if (!isWithin(location, locationOf(picked))) return false;
  // A folder is placed by its own device, anything else by its folder's, as GLib does.
  const dev_t device = S_ISDIR(item.st_mode) ? item.st_dev : parent.st_dev;
  auto bin = device == homeStatus.st_dev ? binIn(ownFoldersDown(homeTrash), "", {})
                                         : fileSystemBin(folder, picked);
  if (!bin) return false;
  return moveInto(*bin, folder, location, name, picked);
}

}  // namespace velto::native

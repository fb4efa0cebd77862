#include "platform/linux/folders/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/linux/folders/beneath.h"
#include "platform/linux/folders/unique_fd.h"

namespace velto::native {

namespace {

// Numbered names end somewhere: a Trash holding this many of one name is not usable.
constexpr int maximumNumber = 10000;

struct Bin {
  UniqueFd files;
  UniqueFd info;
  // The folder that the recorded original paths are relative to; "" for absolute paths.
  std::string base;
};

UniqueFd openFolderAt(int folder, const char* name) {
  return UniqueFd(openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A folder of the Trash, made if missing: a real folder (not a link) that the user owns.
UniqueFd ownFolderAt(int folder, const char* name) {
  if (mkdirat(folder, name, 0700) != 0 && errno != EEXIST) return {};
  UniqueFd opened = openFolderAt(folder, name);
  struct stat status;
  if (!opened || fstat(opened.get(), &status) != 0 || status.st_uid != geteuid()) return {};
  return opened;
}

std::optional<Bin> binIn(UniqueFd trash, std::string base) {
  if (!trash) return std::nullopt;
  Bin bin{ownFolderAt(trash.get(), "files"), ownFolderAt(trash.get(), "info"), std::move(base)};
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

// The file system's own Trash: the shared ".Trash" (a sticky folder, not a link) with a
// folder per user, else the user's ".Trash-$uid".
std::optional<Bin> fileSystemBin(int folder) {
  UniqueFd top = topOfFileSystem(folder);
  if (!top) return std::nullopt;
  const std::string base = locationOf(top.get());
  if (base.empty()) return std::nullopt;
  const std::string uid = std::to_string(geteuid());
  struct stat shared;
  if (fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX)) {
    UniqueFd sharedTrash = openFolderAt(top.get(), ".Trash");
    if (sharedTrash) {
      if (auto bin = binIn(ownFolderAt(sharedTrash.get(), uid.c_str()), base)) return bin;
    }
  }
  return binIn(ownFolderAt(top.get(), (".Trash-" + uid).c_str()), base);
}

// The device the home Trash is, or would be made, on: that of its nearest existing folder.
std::optional<dev_t> homeDevice(std::string path) {
  for (;;) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0) return status.st_dev;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.empty()) return std::nullopt;
    path.resize(slash == 0 ? 1 : slash);
  }
}

// Items on the home's file system go to the home Trash only, as every desktop's file
// manager does; items elsewhere to their own file system's Trash.
std::optional<Bin> binFor(int folder, dev_t device, const std::string& home) {
  const auto homeOn = homeDevice(home);
  if (homeOn && *homeOn == device) return binIn(ownFoldersDown(home), "");
  return fileSystemBin(folder);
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

bool moveInto(const Bin& bin, int folder, const std::string& name, const std::string& original) {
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
    if (writeAll(info.get(), information) &&
        renameat2(folder, name.c_str(), bin.files.get(), trashed.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    const int error = errno;
    unlinkat(bin.info.get(), infoName.c_str(), 0);
    if (error != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool Trash::move(int folder, const std::string& name) const {
  struct stat item;
  if (fstatat(folder, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const std::string location = locationOf(folder);
  if (location.empty()) return false;
  const auto bin = binFor(folder, item.st_dev, home);
  if (!bin) return false;
  return moveInto(*bin, folder, name, (location == "/" ? "" : location) + "/" + name);
}

}  // namespace velto::native

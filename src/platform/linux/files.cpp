#include "platform/linux/files.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velto::native {

namespace {

constexpr int busTimeoutMs = 2000;

void openWithDefaultHandler(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
}

}  // namespace

std::string DesktopFiles::homeDirectory() { return g_get_home_dir(); }

std::string DesktopFiles::downloadsDirectory() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads && *downloads) return downloads;
  return homeDirectory() + "/Downloads";
}

// g_file_trash refuses where the file system has no Trash; it never deletes instead.
bool DesktopFiles::trashItem(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  const bool trashed = g_file_trash(file, nullptr, nullptr);
  g_object_unref(file);
  return trashed;
}

bool DesktopFiles::moveItem(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: a hard link fails when the name is taken, which
  // is just as race-free for files.
  struct stat status;
  if (lstat(from.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  return unlink(from.c_str()) == 0;
}

std::optional<std::uint64_t> DesktopFiles::itemSize(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

void DesktopFiles::openFolder(const std::string& path) { openWithDefaultHandler(path); }

void DesktopFiles::selectInFileManager(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!uri || !bus) {
    g_free(uri);
    if (bus) g_object_unref(bus);
    openWithDefaultHandler(path.substr(0, path.rfind('/')));
    return;
  }
  const char* uris[] = {uri, nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, busTimeoutMs, nullptr, nullptr);
  g_free(uri);
  g_object_unref(bus);
  // Without a file manager on the bus, showing the folder is the next best thing.
  if (reply)
    g_variant_unref(reply);
  else
    openWithDefaultHandler(path.substr(0, path.rfind('/')));
}

}  // namespace velto::native

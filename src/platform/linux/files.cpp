#include "platform/linux/files.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace velto::native {

namespace {

void openWithDefaultHandler(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
}

void openParentFolder(const std::string& path) { openWithDefaultHandler(path.substr(0, path.rfind('/'))); }

void onItemsShown(GObject* bus, GAsyncResult* result, void* data) {
  const std::unique_ptr<std::string> path(static_cast<std::string*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  // Without a file manager on the bus, showing the folder is the next best thing.
  if (reply)
    g_variant_unref(reply);
  else
    openParentFolder(*path);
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
  if (unlink(from.c_str()) == 0) return true;
  // A failed move leaves the item under its old name only.
  unlink(to.c_str());
  return false;
}

std::optional<std::uint64_t> DesktopFiles::itemSize(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

void DesktopFiles::openFolder(const std::string& path) { openWithDefaultHandler(path); }

void DesktopFiles::selectInFileManager(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  GDBusConnection* bus = uri ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
  if (!bus) {
    g_free(uri);
    openParentFolder(path);
    return;
  }
  const char* uris[] = {uri, nullptr};
  // Not waited for: a file manager that is still starting must neither freeze the windows
  // nor be raced by the fallback, which a timeout would bring up beside it.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &onItemsShown, new std::string(path));
  g_free(uri);
  g_object_unref(bus);
}

}  // namespace velto::native

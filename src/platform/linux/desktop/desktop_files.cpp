#include "platform/linux/desktop/desktop_files.h"

#include <gio/gio.h>

#include <memory>

#include "platform/linux/folders/beneath_folder.h"

namespace velto::native {

namespace {

void openWithDefaultHandler(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
}

void openParentFolder(const std::string& path) {
  openWithDefaultHandler(path.substr(0, path.rfind('/')));
}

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

std::string DesktopFiles::homeDirectory() {
  return g_get_home_dir();
}

std::string DesktopFiles::downloadsDirectory() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads && *downloads) return downloads;
  return homeDirectory() + "/Downloads";
}

std::unique_ptr<HeldFolder> DesktopFiles::holdFolder(const std::string& path) {
  return BeneathFolder::open(
      path, Trash(g_get_home_dir(), std::string(g_get_user_data_dir()) + "/Trash"));
}

void DesktopFiles::openFolder(const std::string& path) {
  openWithDefaultHandler(path);
}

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
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, &onItemsShown, new std::string(path));
  g_free(uri);
  g_object_unref(bus);
}

}  // namespace velto::native

#include "platform/linux/defaults.h"

#include <glib.h>
#include <glib/gstdio.h>

namespace velto::native {

namespace {

constexpr const char* group = "defaults";

}  // namespace

KeyFileDefaults::KeyFileDefaults() : file(g_key_file_new()) {
  gchar* folder = g_build_filename(g_get_user_config_dir(), "velto", nullptr);
  gchar* name = g_build_filename(folder, "defaults.ini", nullptr);
  path = name;
  g_free(name);
  g_free(folder);
  // A missing or unreadable file is an empty store.
  g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
}

KeyFileDefaults::~KeyFileDefaults() { g_key_file_free(file); }

std::optional<std::string> KeyFileDefaults::string(const std::string& key) const {
  gchar* value = g_key_file_get_string(file, group, key.c_str(), nullptr);
  if (!value) return std::nullopt;
  std::string text = value;
  g_free(value);
  return text;
}

void KeyFileDefaults::setString(const std::string& key, const std::string& value) {
  stage(key, value);
  save();
}

void KeyFileDefaults::stage(const std::string& key, const std::string& value) {
  g_key_file_set_string(file, group, key.c_str(), value.c_str());
  dirty = true;
}

void KeyFileDefaults::flush() {
  if (dirty) save();
}

void KeyFileDefaults::save() {
  dirty = false;
  gchar* folder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  g_key_file_save_to_file(file, path.c_str(), nullptr);
}

}  // namespace velto::native

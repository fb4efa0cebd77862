#include "platform/linux/glib/keyfile_defaults.h"

#include <glib.h>
#include <glib/gstdio.h>

namespace velto::native {

namespace {

constexpr const char* group = "defaults";

// The lines of a damaged file that still read as a group header or a key=value entry, so
// what survived a bad write is kept.
std::string salvagedLines(const gchar* contents, gsize length) {
  std::string kept;
  std::string_view rest(contents, length);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const bool header = line.size() > 2 && line.front() == '[' && line.back() == ']';
    const bool entry = line.find('=') != std::string_view::npos && line.front() != '=';
    if (!header && !entry) continue;
    kept.append(line);
    kept += '\n';
  }
  // Entries that lost their group header still belong to the only group there is.
  if (!kept.starts_with("[")) kept = std::string("[") + group + "]\n" + kept;
  return kept;
}

}  // namespace

KeyFileDefaults::KeyFileDefaults() : file(g_key_file_new()) {
  gchar* folder = g_build_filename(g_get_user_config_dir(), "velto", nullptr);
  gchar* name = g_build_filename(folder, "defaults.ini", nullptr);
  path = name;
  g_free(name);
  g_free(folder);
  load();
}

// A missing file is an empty store. A damaged one keeps what can still be read, and the
// original is set aside beside it rather than overwritten by the next save.
void KeyFileDefaults::load() {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return;
  if (!g_key_file_load_from_data(file, contents, length, G_KEY_FILE_KEEP_COMMENTS, nullptr)) {
    const std::string kept = salvagedLines(contents, length);
    g_key_file_load_from_data(file, kept.data(), kept.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_rename(path.c_str(), (path + ".damaged").c_str());
  }
  g_free(contents);
}

KeyFileDefaults::~KeyFileDefaults() {
  g_key_file_free(file);
}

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

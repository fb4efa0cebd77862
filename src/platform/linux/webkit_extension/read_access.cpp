#include "platform/linux/webkit_extension/read_access.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace velto::native::extension {

namespace {

std::optional<std::string> resolved(const std::string& path) {
  std::error_code error;
  const auto real = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return real.string();
}

// The existing local file that a file URL names, with every link resolved. The query is
// no part of the file name, as for WebKit's own loader. Escapes are decoded (an escaped
// separator or NUL refuses the URL) before the path is resolved, so neither an escaped
// ".." nor a link inside a granted folder can lead out of it.
std::optional<std::string> namedFile(std::string_view uri) {
  const std::string address(uri.substr(0, uri.find_first_of("?#")));
  gchar* host = nullptr;
  gchar* name = g_filename_from_uri(address.c_str(), &host, nullptr);
  std::optional<std::string> path;
  if (name && !host) path = resolved(name);
  g_free(name);
  g_free(host);
  return path;
}

}  // namespace

void ReadAccess::grant(const std::string& folder) {
  auto real = resolved(folder);
  if (!real) return;
  if (!real->ends_with('/')) *real += '/';
  if (std::find(folders.begin(), folders.end(), *real) == folders.end()) folders.push_back(*real);
}

bool ReadAccess::allows(std::string_view uri) const {
  const std::string address(uri);
  const char* scheme = g_uri_peek_scheme(address.c_str());
  if (!scheme) return false;
  const std::string_view name(scheme);
  if (name == "file") return allowsFile(address);
  return name == "http" || name == "https" || name == "data" || name == "blob" || name == "about";
}

bool ReadAccess::allowsFile(std::string_view uri) const {
  const auto path = namedFile(uri);
  if (!path) return false;
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::string& folder) { return path->starts_with(folder); });
}

}  // namespace velto::native::extension

/*
 * Normalises slash-separated paths and takes them apart. Only resolvedPath consults the file
 * system; the other functions work on the text alone. It passes its result through
 * standardizedPath, so both give paths of the same form, which the splitting functions expect.
 */
#include "bridge/paths.h"

#include <filesystem>
#include <vector>

namespace velto {

std::string standardizedPath(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  // An index equal to the size is still let in, so an empty path makes one pass with an empty
  // segment; start then moves past the size and ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      // A ".." cancels the name before it but never another "..": "a/../../b" gives "../b", while
      // "/../b" gives "/b".
      if (!segments.empty() && segments.back() != "..")
        segments.pop_back();
      else if (!absolute)
        segments.push_back(segment);
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  // Only a relative path can come out empty, as "a/.." does; it then means the current folder.
  return out.empty() ? "." : out;
}

std::optional<std::string> resolvedPath(std::string_view path) {
  std::error_code error;
  // Not standardised first: ".." after a link climbs from the link's target, as the kernel
  // will when the path is used, not from the link's own folder.
  const auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
  if (error) return std::nullopt;
  return standardizedPath(resolved.string());
}

std::string parentPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Cutting at a slash at index 0 would leave an empty string, so "/a" names the root as its
  // parent.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string lastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".profile" has none, and
  // withoutPathExtension keeps it whole by the same test.
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(name.substr(dot + 1));
}

std::string withoutPathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

}  // namespace velto

#include "text/paths.h"

#include <filesystem>
#include <vector>

namespace velto {

std::string standardizedPath(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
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

namespace {

bool hasParentComponent(std::string_view path) {
  for (std::size_t at = path.find(".."); at != std::string_view::npos; at = path.find("..", at + 1))
    if ((at == 0 || path[at - 1] == '/') && (at + 2 == path.size() || path[at + 2] == '/'))
      return true;
  return false;
}

}  // namespace

std::optional<std::string> relativeBelow(std::string_view path, std::string_view root) {
  if (root != "/") {
    if (!path.starts_with(root)) return std::nullopt;
    path.remove_prefix(root.size());
    if (!path.empty() && path.front() != '/') return std::nullopt;
  } else if (!path.starts_with('/')) {
    return std::nullopt;
  }
  if (hasParentComponent(path)) return std::nullopt;
  // Without "..", standardising only drops empty and "." components.
  return standardizedPath("/" + std::string(path)).substr(1);
}

std::optional<std::string> resolvedItemPath(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::string leaf = lastComponent(path);
  if (leaf.empty() || leaf == "." || leaf == ".." || path.find('/') == std::string_view::npos)
    return resolvedPath(path);
  const auto folder = resolvedPath(parentPath(path));
  if (!folder) return std::nullopt;
  return (*folder == "/" ? "" : *folder) + "/" + leaf;
}

std::pair<std::string, std::string> splitLast(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(relative)};
  return {std::string(relative.substr(0, slash)), std::string(relative.substr(slash + 1))};
}

bool containsNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

std::string parentPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string lastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(name.substr(dot + 1));
}

std::string withoutPathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

}  // namespace velto

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velto {

// Lexical normalisation of a path: "." and ".." resolved (".." at the root stays there),
// repeated and trailing separators dropped. Relative paths stay relative.
std::string standardizedPath(std::string_view path);

// The path as the system will take it: every symbolic link followed as far as the path
// exists, ".." applied to where a link leads, then standardised; or
// nothing when the links cannot be followed (a loop, a folder that may not be searched):
// such a path has no known place, so it lies inside nothing.
std::optional<std::string> resolvedPath(std::string_view path);

// The folder part and the last component of a standardised path.
std::string parentPath(std::string_view path);
std::string lastComponent(std::string_view path);

// The path of `path` below `root` (both absolute), with empty and "." components dropped,
// "" for the root itself; nothing when `path` is not written below `root` or climbs with
// "..", whose meaning depends on the links it passes.
std::optional<std::string> relativeBelow(std::string_view path, std::string_view root);

// The place of an item as the system will take it: its folder's links resolved, its own last
// component kept as written (a link is the item, not what it points to).
std::optional<std::string> resolvedItemPath(std::string_view path);

// Splits a relative path into its folder and its last component ("a/b/c" gives "a/b", "c").
std::pair<std::string, std::string> splitLast(std::string_view relative);

// A NUL ends a path for the system but not for the page: such text is never a path or name.
bool containsNul(std::string_view text);

// The text after the last "." of a name, or empty ("archive.tar.gz" gives "gz").
std::string pathExtension(std::string_view name);
std::string withoutPathExtension(std::string_view name);

}  // namespace velto

#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The text after the last "." of a name, or empty ("archive.tar.gz" gives "gz").
std::string pathExtension(std::string_view name);
std::string withoutPathExtension(std::string_view name);

}  // namespace velto

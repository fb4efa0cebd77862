#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Whether a web view may load `url`: files inside the bundle folder and the exact blank page.
bool allowsNavigation(const std::optional<std::string>& url, std::string_view bundlePath);

// The lexically normalised path of a file URL ("." and ".." resolved, percent escapes
// decoded, no trailing separator), or nothing when `url` is not a file URL.
std::optional<std::string> standardizedFilePath(std::string_view url);

}  // namespace velto

#pragma once

#include <string>
#include <string_view>

namespace velto {

// Turns any text into one harmless file name: the last component after "/" or "\", reserved
// and control characters as "_", no leading or trailing dots and spaces, "file" when nothing
// is left, at most 120 user-perceived characters and never more bytes than a file system
// name may hold.
std::string safe(std::string_view name);

}  // namespace velto

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The scheme of URL text as written (case kept), the empty text for a URL without one, or
// nothing when `text` is not a valid URL reference (empty, a character a URL cannot hold,
// a broken percent escape).
std::optional<std::string> urlScheme(std::string_view text);

}  // namespace velto

#pragma once

#include <cstddef>
#include <string_view>

namespace velto {

// Where the run of characters that ends at `end` and that a JSON string holds as they are
// begins: none of them is a quote, a backslash, a control character or a byte of a multi-byte
// character.
std::size_t plainRunStart(std::string_view text, std::size_t end);

}  // namespace velto

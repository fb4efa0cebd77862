#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velto {

// The first `count` user-perceived characters (extended grapheme clusters) of UTF-8 `text`;
// a cut never splits one. Shorter texts stay whole.
std::string firstCharacters(std::string_view text, std::size_t count);

}  // namespace velto

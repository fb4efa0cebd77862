#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The first `count` user-perceived characters (extended grapheme clusters) of UTF-8 `text`;
// a cut never splits one. Shorter texts stay whole.
std::string firstCharacters(std::string_view text, std::size_t count);

// The first `count` user-perceived characters of UTF-8 `text`, each as a view into it.
std::vector<std::string_view> characters(std::string_view text, std::size_t count);

// The UTF-16 code units of UTF-8 `text` (malformed bytes become U+FFFD).
std::u16string utf16(std::string_view text);

}  // namespace velto

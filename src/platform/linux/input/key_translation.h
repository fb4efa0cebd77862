#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velto::native {

// The X keysym of a virtual key code, or 0 (NoSymbol) for a code that has none.
unsigned long keysymOfVirtualKey(std::uint16_t virtualKey);

// The keysyms that type UTF-16 `text`, one per character; unpaired surrogates and control
// characters other than tab and line ends are left out, and CR LF is one Return.
std::vector<unsigned long> keysymsOfText(std::u16string_view text);

}  // namespace velto::native

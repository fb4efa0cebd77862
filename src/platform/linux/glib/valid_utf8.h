#pragma once

#include <string>

namespace velto::native {

// `text` with every byte that is not UTF-8 replaced, as D-Bus strings must be.
std::string validUtf8(const std::string& text);

}  // namespace velto::native

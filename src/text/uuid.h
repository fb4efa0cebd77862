#pragma once

#include <string>

namespace velto {

// A new random UUID in canonical form: upper-case hexadecimal, 8-4-4-4-12.
std::string newUUID();

}  // namespace velto

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tab/tab.h"

namespace velto::testing {

// Known bytes that a page makes and sends and the test makes again to compare: an xorshift32
// stream from `seed`, one byte per step.
std::string xorshiftBytes(std::size_t size, std::uint32_t seed);

// Gives the tab's page the same stream, xorshiftBytes(seed, size) as a Uint8Array, the
// generator behind it, xorshift(seed) (each call the next 32-bit value), and base64(view) for
// sending a part of the bytes; whether the page took them.
bool addPageBytes(Tab& tab);

}  // namespace velto::testing

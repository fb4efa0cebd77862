/*
 * Produces the same pseudo-random bytes in C++ and in a page, so that a test can compare what was
 * transferred without sending a reference copy.
 */
#include "page_bytes.h"

#include "host.h"

namespace velto::testing {

std::string xorshiftBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = seed;
  for (auto& byte : bytes) {
    // Seed 1 gives 8193, 8193 and 270369 after the three steps, so the first byte is 0x21. Seed 0
    // yields nothing but zeros.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

bool addPageBytes(Tab& tab) {
  // Assignments joined by commas form the single expression that evaluate needs, and the final 1
  // is its answer.
  constexpr const char* script = R"((window.xorshift = function (seed) {
  let x = seed >>> 0;
  return () => { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; return x; };
}, window.xorshiftBytes = function (seed, size) {
  const next = xorshift(seed);
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = next() & 0xFF;
  return bytes;
}, window.base64 = function (view) {
  let text = "";
  for (let i = 0; i < view.length; i += 0x8000)
    text += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
  return btoa(text);
}, 1))";
  return evaluate(tab, script) == "1";
}

}  // namespace velto::testing

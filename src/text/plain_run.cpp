#include "text/plain_run.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace velto {

namespace {

bool isPlain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c != '"' && c != '\\' && byte >= 0x20 && byte < 0x80;
}

#if defined(__x86_64__)
// Sixteen characters at a time (every x86-64 processor has these instructions): megabyte
// texts are looked through on each call.
std::size_t wholeBlocksStart(const char* text, std::size_t end) {
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; end >= 16; end -= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + end - 16));
    // Signed, bytes from 0x80 on are below the space too.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                     _mm_cmplt_epi8(block, space));
    if (_mm_movemask_epi8(special)) break;
  }
  return end;
}
#else
std::size_t wholeBlocksStart(const char*, std::size_t end) {
  return end;
}
#endif

}  // namespace

std::size_t plainRunStart(std::string_view text, std::size_t end) {
  std::size_t start = wholeBlocksStart(text.data(), end);
  while (start > 0 && isPlain(text[start - 1])) --start;
  return start;
}

}  // namespace velto

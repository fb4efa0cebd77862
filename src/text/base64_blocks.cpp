#include "text/base64_blocks.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELTO_BASE64_AVX2 1
#endif

namespace velto::base64::blocks {

#ifdef VELTO_BASE64_AVX2

// The methods are Muła and Lemire's ("Faster Base64 Encoding and Decoding Using AVX2
// Instructions", 2018), lane by lane: each 128-bit lane turns 12 bytes into 16 characters.
namespace {

#define AVX2 __attribute__((target("avx2")))

// Four 6-bit values per 3 bytes, one in each byte.
AVX2 __m256i sextets(__m256i bytes) {
  // Each group a, b, c becomes the 32-bit word b, a, c, b so that the shifts below line up.
  const __m256i spread = _mm256_shuffle_epi8(
      bytes, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                              1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  const __m256i first = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)),
                                           _mm256_set1_epi32(0x04000040));
  const __m256i second = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)),
                                            _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(first, second);
}

// 6-bit values to their characters: the distance to each of the alphabet's five ranges.
AVX2 __m256i characters(__m256i values) {
  const __m256i offsets =
      _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0,  //
                       65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
}

AVX2 std::size_t encodeAvx2(const unsigned char* data, std::size_t size, char* out) {
  std::size_t done = 0;
  for (; done + 28 <= size; done += 24, out += 32) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + done))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + done + 12)), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters(sextets(bytes)));
  }
  return done;
}

// Which characters each nibble allows, as bits: a character is of the alphabet when the
// entries of its low and its high nibble share no bit.
AVX2 bool ofAlphabet(__m256i text, __m256i highNibbles) {
  const __m256i byLow = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                         0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,  //
                                         0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                         0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i byHigh = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,  //
                                          0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i low = _mm256_shuffle_epi8(byLow, _mm256_and_si256(text, _mm256_set1_epi8(0x2F)));
  const __m256i high = _mm256_shuffle_epi8(byHigh, highNibbles);
  return _mm256_testz_si256(low, high);
}

// Characters of the alphabet to their 6-bit values; "/" is the one range that needs its own.
AVX2 __m256i values(__m256i text, __m256i highNibbles) {
  const __m256i shifts =
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                       0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i slash = _mm256_cmpeq_epi8(text, _mm256_set1_epi8(0x2F));
  return _mm256_add_epi8(text, _mm256_shuffle_epi8(shifts, _mm256_add_epi8(slash, highNibbles)));
}

// Four 6-bit values to three bytes, 24 bytes in the low 24 bytes.
AVX2 __m256i packed(__m256i values) {
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i lanes = _mm256_shuffle_epi8(
      words, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                              2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  return _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 6, 6));
}

AVX2 std::size_t decodeAvx2(const unsigned char* text, std::size_t size, unsigned char* out) {
  std::size_t done = 0;
  for (; done + 32 <= size; done += 32, out += 24) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + done));
    const __m256i highNibbles =
        _mm256_and_si256(_mm256_srli_epi32(block, 4), _mm256_set1_epi8(0x2F));
    if (!ofAlphabet(block, highNibbles)) break;
    const __m256i bytes = packed(values(block, highNibbles));
    // Exactly 24 bytes: the output may end right after them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return done;
}

#undef AVX2

}  // namespace

bool available() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

std::size_t encode(const unsigned char* data, std::size_t size, char* out) {
  return available() ? encodeAvx2(data, size, out) : 0;
}

std::size_t decode(const unsigned char* text, std::size_t size, unsigned char* out) {
  return available() ? decodeAvx2(text, size, out) : 0;
}

#else

bool available() {
  return false;
}
std::size_t encode(const unsigned char*, std::size_t, char*) {
  return 0;
}
std::size_t decode(const unsigned char*, std::size_t, unsigned char*) {
  return 0;
}

#endif

}  // namespace velto::base64::blocks

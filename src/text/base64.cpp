/*
 * Converts between bytes and Base64 text, looking up two characters at a time. In both directions
 * the vector blocks go first and report how much they handled; a scalar loop continues from there,
 * and an incomplete last group is treated separately. The encoding table is computed at compile
 * time, the larger decoding table on the first decode.
 */
#include "text/base64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/base64_blocks.h"

namespace velto::base64 {

namespace {

constexpr unsigned char invalid = 0xFF;
// Valid sextets are below 64, so one test of the OR of four finds any invalid character.
constexpr unsigned invalidBits = 0xC0;

constexpr std::array<unsigned char, 256> decodingTable() {
  std::array<unsigned char, 256> table{};
  // "=" is not in the alphabet, so it stays invalid here like any other foreign character.
  table.fill(invalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  return table;
}

constexpr auto table = decodingTable();

// Every pair of characters as its 12 bits, or invalidPair: one lookup per two characters.
constexpr std::uint16_t invalidPair = 0xFFFF;

std::vector<std::uint16_t> pairDecodingTable() {
  std::vector<std::uint16_t> pairs(65536, invalidPair);
  for (unsigned first = 0; first < 256; ++first)
    for (unsigned second = 0; second < 256; ++second)
      if (!((table[first] | table[second]) & invalidBits)) {
        unsigned char text[2] = {static_cast<unsigned char>(first),
                                 static_cast<unsigned char>(second)};
        std::uint16_t key;
        // The key is the two characters in the machine's own byte order. decodeInto() loads its
        // keys the same way, so the table fits either endianness.
        std::memcpy(&key, text, 2);
        // For "TW" the sextets are 19 and 22, giving 19 * 64 + 22 = 1238.
        pairs[key] = static_cast<std::uint16_t>(table[first] << 6 | table[second]);
      }
  return pairs;
}

const std::vector<std::uint16_t>& pairDecoding() {
  // Built once, on first use; the language makes this initialisation safe when several threads
  // arrive together.
  static const auto pairs = pairDecodingTable();
  return pairs;
}

}  // namespace

// Every pair of sextets as its two characters: one lookup per 12 bits.
constexpr std::array<std::array<char, 2>, 4096> pairTable() {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {alphabet[i >> 6], alphabet[i & 63]};
  return pairs;
}

constexpr auto pairs = pairTable();

void append(std::string& out, const unsigned char* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t start = out.size();
  // Four characters for every group of three bytes, a started one included: 4 bytes need 4 * (6 /
  // 3) = 8.
  out.resize(start + 4 * ((size + 2) / 3));
  char* write = out.data() + start;
  std::size_t i = blocks::encode(data, size, write);
  // The blocks consume multiples of 24 bytes, so this division is exact: 24 bytes became 32
  // characters.
  write += i / 3 * 4;
  for (; i + 3 <= size; i += 3, write += 4) {
    // "Man" is 0x4D616E: the upper 12 bits, 0x4D6, give "TW" and the lower, 0x16E, give "Fu".
    const unsigned value = unsigned{data[i]} << 16 | unsigned{data[i + 1]} << 8 | data[i + 2];
    std::memcpy(write, pairs[value >> 12].data(), 2);
    std::memcpy(write + 2, pairs[value & 0xFFF].data(), 2);
  }
  if (i == size) return;
  const unsigned first = data[i];
  const unsigned second = i + 1 < size ? data[i + 1] : 0;
  // One or two bytes remain, and missing ones count as zero bits. A lone "M" gives 0x4D0000, hence
  // "TQ" followed by "==".
  const unsigned value = first << 16 | second << 8;
  std::memcpy(write, pairs[value >> 12].data(), 2);
  write[2] = i + 1 < size ? pairs[value & 0xFFF][0] : '=';
  write[3] = '=';
}

std::string encode(const unsigned char* data, std::size_t size) {
  std::string text;
  append(text, data, size);
  return text;
}

std::optional<std::size_t> decodeInto(std::string_view text, unsigned char* out) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // A text that is not empty has at least four characters here, so looking two back from the end
  // stays inside it.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  // A padded last group is kept out of the loops, where its "=" would count as invalid.
  const std::size_t fullQuads = text.size() / 4 - (padding ? 1 : 0);
  // The blocks stop at anything unusual, which the loop below then judges.
  const std::size_t blocked = blocks::decode(in, fullQuads * 4, out);
  unsigned char* write = out + blocked / 4 * 3;
  in += blocked;
  const std::uint16_t* pairs = pairDecoding().data();
  for (std::size_t quad = blocked / 4; quad < fullQuads; ++quad, in += 4, write += 3) {
    std::uint16_t firstKey, secondKey;
    std::memcpy(&firstKey, in, 2);
    std::memcpy(&secondKey, in + 2, 2);
    const unsigned high = pairs[firstKey], low = pairs[secondKey];
    // Valid pairs are below 4096, so one test of the OR finds either invalid.
    if ((high | low) & 0xF000) return std::nullopt;
    const unsigned value = high << 12 | low;
    write[0] = static_cast<unsigned char>(value >> 16);
    write[1] = static_cast<unsigned char>(value >> 8);
    write[2] = static_cast<unsigned char>(value);
  }
  if (padding) {
    const unsigned a = table[in[0]], b = table[in[1]];
    const unsigned c = padding == 1 ? table[in[2]] : 0;
    // This also rejects surplus padding: in "A===" the second character is "=", which the table
    // marks invalid.
    if ((a | b | c) & invalidBits) return std::nullopt;
    const unsigned value = a << 18 | b << 12 | c << 6;
    write[0] = static_cast<unsigned char>(value >> 16);
    if (padding == 1) write[1] = static_cast<unsigned char>(value >> 8);
  }
  // Each "=" stands for one byte less: "TWE=" gives 3 - 1 = 2.
  return maxDecodedSize(text.size()) - padding;
}

std::optional<std::vector<unsigned char>> decode(std::string_view text) {
  std::vector<unsigned char> bytes(maxDecodedSize(text.size()));
  const auto size = decodeInto(text, bytes.data());
  if (!size) return std::nullopt;
  // The buffer was sized for the unpadded maximum. Empty text succeeds with an empty vector,
  // distinct from the nullopt of invalid text.
  bytes.resize(*size);
  return bytes;
}

}  // namespace velto::base64

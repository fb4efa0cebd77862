#include "bridge/base64.h"

#include <openssl/evp.h>

#include <array>

namespace velto::base64 {

namespace {

constexpr unsigned char invalid = 0xFF;
// Valid sextets are below 64, so one test of the OR of four finds any invalid character.
constexpr unsigned invalidBits = 0xC0;

constexpr std::array<unsigned char, 256> decodingTable() {
  std::array<unsigned char, 256> table{};
  table.fill(invalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  return table;
}

constexpr auto table = decodingTable();

}  // namespace

void append(std::string& out, const unsigned char* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t start = out.size();
  // EVP_EncodeBlock writes no line breaks, plus a terminating NUL.
  out.resize(start + 4 * ((size + 2) / 3) + 1);
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start), data,
                                      static_cast<int>(size));
  out.resize(start + static_cast<std::size_t>(written));
}

std::string encode(const unsigned char* data, std::size_t size) {
  std::string text;
  append(text, data, size);
  return text;
}

std::optional<std::vector<unsigned char>> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::vector<unsigned char> bytes;
  bytes.reserve(text.size() / 4 * 3);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t fullQuads = text.size() / 4 - (padding ? 1 : 0);
  for (std::size_t quad = 0; quad < fullQuads; ++quad, in += 4) {
    const unsigned a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
    if ((a | b | c | d) & invalidBits) return std::nullopt;
    const unsigned value = a << 18 | b << 12 | c << 6 | d;
    bytes.push_back(static_cast<unsigned char>(value >> 16));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
    bytes.push_back(static_cast<unsigned char>(value));
  }
  if (padding) {
    const unsigned a = table[in[0]], b = table[in[1]];
    const unsigned c = padding == 1 ? table[in[2]] : 0;
    if ((a | b | c) & invalidBits) return std::nullopt;
    const unsigned value = a << 18 | b << 12 | c << 6;
    bytes.push_back(static_cast<unsigned char>(value >> 16));
    if (padding == 1) bytes.push_back(static_cast<unsigned char>(value >> 8));
  }
  return bytes;
}

}  // namespace velto::base64

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::base64 {

// Standard alphabet with "=" padding, no line breaks.
std::string encode(const unsigned char* data, std::size_t size);

// Appends the encoding to `out`, without an intermediate copy.
void append(std::string& out, const unsigned char* data, std::size_t size);

// Strict: the length is a multiple of 4 and every character is of the alphabet, with at most
// two "=" at the very end; anything else (white space included) gives nothing.
std::optional<std::vector<unsigned char>> decode(std::string_view text);

// The most bytes a text of `size` characters decodes to.
constexpr std::size_t maxDecodedSize(std::size_t size) {
  return size / 4 * 3;
}

// decode() into `out`, which has room for maxDecodedSize(text.size()) bytes: the number of
// bytes written, or nothing (with `out` holding anything) when the text is not valid.
std::optional<std::size_t> decodeInto(std::string_view text, unsigned char* out);

}  // namespace velto::base64

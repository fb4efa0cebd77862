#pragma once

#include <cstddef>

// Base64 of whole blocks with vector instructions, for processors that have them; the callers
// do the rest (and everything on other processors) a group at a time.
namespace velto::base64::blocks {

// Whether this processor has the instructions; without them the functions below do nothing.
bool available();

// Encodes 24-byte blocks while 28 bytes are left to read, into 32 characters each; the number
// of bytes encoded.
std::size_t encode(const unsigned char* data, std::size_t size, char* out);

// Decodes 32-character blocks into 24 bytes each, up to the first block holding anything
// but the alphabet ("=" included), which is left to the caller to judge; the number of
// characters decoded.
std::size_t decode(const unsigned char* text, std::size_t size, unsigned char* out);

}  // namespace velto::base64::blocks
